// Vantorel's two windows written plainly with stock Qt widgets: the main
// window's fourteen controls and the hidden About window's four, at the
// places, with the texts and in the fonts the program gives them on a
// 96 dpi screen (where its layout is scaled by 0.8 and every control is set
// in Liberation Sans at 10 px), the same title and the same icon. run.sh
// runs it beside the program and the bare window: the bare window tells what
// Qt itself costs, this one what the content costs, and the program's
// difference from this one is the cost of its own form layer.
//
// The pictures are read as PNG by name, with the format given, as a careful
// Qt program would (guessing the format loads every image-format plugin).
#include <QApplication>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

namespace {

QPixmap ReadPng(const QString& path) {
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

QFont ControlFont() {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(10);
    return font;
}

QLabel* Label(QWidget* parent, int x, int y, const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setFont(ControlFont());
    label->move(x, y);
    label->adjustSize();
    return label;
}

QLineEdit* Edit(QWidget* parent, int x, int y, const char* text) {
    auto* edit = new QLineEdit(parent);
    edit->setFont(ControlFont());
    edit->setText(QString::fromUtf8(text));
    edit->setCursorPosition(0);
    edit->setGeometry(x, y, 48, edit->sizeHint().height());
    return edit;
}

QPushButton* Button(QWidget* parent, int x, int y, int w, int h, const char* text) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setFont(ControlFont());
    button->setGeometry(x, y, w, h);
    return button;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(ReadPng(QStringLiteral(":/vantorel/MAINICON.png"))));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Vantorel"));
    window.setFixedSize(210, 231);
    Label(&window, 18, 14, "Miles per gallon :");
    Label(&window, 18, 45, "Litres per 100 km :");
    Label(&window, 18, 101, "At a price per litre of");
    Label(&window, 18, 133, "a journey of ");
    Label(&window, 18, 165, "will cost you");
    Label(&window, 122, 165, "0");
    Label(&window, 174, 136, "miles");
    Label(&window, 174, 104, "p");
    Edit(&window, 122, 13, "");
    Edit(&window, 122, 45, "");
    Edit(&window, 122, 101, "69.9");
    Edit(&window, 122, 133, "100");
    Button(&window, 123, 192, 73, 25, "Convert")->setDefault(true);
    Button(&window, 13, 192, 73, 25, "About");

    QWidget about(nullptr, Qt::Tool);
    about.setWindowTitle(QStringLiteral("About"));
    about.setFixedSize(225, 328);
    Button(&about, 72, 292, 89, 25, "OK");
    auto* dedication =
        new QLabel(QStringLiteral("For every motorist who has stood at the pump doing sums in "
                                  "their head, and for all who count their pence as carefully as "
                                  "their miles. May your tank stay full and your journeys cost "
                                  "you little."),
                   &about);
    dedication->setFont(ControlFont());
    dedication->setWordWrap(true);
    dedication->setGeometry(16, 140, 195, 112);
    auto* picture = new QLabel(&about);
    picture->setPixmap(ReadPng(QStringLiteral(":/vantorel/about.png")));
    picture->setGeometry(16, 8, 201, 129);
    Label(&about, 96, 260, "Made for motorists")->setFixedSize(120, 16);

    if (const QScreen* screen = window.screen()) {
        const QRect area = screen->availableGeometry();
        window.move(area.center() - window.rect().center());
    }
    window.show();
    return app.exec();
}
