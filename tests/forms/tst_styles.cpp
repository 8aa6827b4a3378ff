// The main window's fixed layout under the widget style the test runs in
// (QT_STYLE_OVERRIDE, set per test in CMake): no control runs into another,
// and every text the window shows fits inside its control's contents.

#include "ProgramStart.h"
#include "forms/Convunit.h"
#include "forms/Unit2.h"
#include "platform/FixedLayoutStyle.h"
#include "platform/Form.h"
#include "platform/Scaling.h"

#include <QApplication>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>

namespace {

// The style under the program's proxies: the one asked for.
QString BaseStyleName(const QStyle* style) {
    while (const auto* proxy = qobject_cast<const QProxyStyle*>(style))
        style = proxy->baseStyle();
    return style ? style->name() : QString();
}

QString Describe(const QWidget* w) {
    const QRect g = w->geometry();
    return QStringLiteral("%1 at %2,%3 %4x%5")
        .arg(w->objectName())
        .arg(g.x())
        .arg(g.y())
        .arg(g.width())
        .arg(g.height());
}

// Where the text of `box` (one line) has to fit: the room its style leaves
// inside its contents rectangle and text margins. Each box is made for the
// widest number the program writes, and for its own text.
QString TextDoesNotFit(const QLineEdit& box, const QString& text) {
    const QRect room = platform::LineEditTextRoom(box);
    for (const QString& t : {text, QString::fromLatin1(platform::WidestBoxNumber)}) {
        const QSize needs = platform::LineEditTextSize(box, t);
        if (room.width() >= needs.width() && room.height() >= needs.height() &&
            box.rect().contains(room))
            continue;
        return QStringLiteral("'%1' needs %2x%3 in %4, whose text room is %5x%6 (style %7)")
            .arg(t)
            .arg(needs.width())
            .arg(needs.height())
            .arg(Describe(&box))
            .arg(room.width())
            .arg(room.height())
            .arg(BaseStyleName(box.style()));
    }
    return {};
}

// Whether the application's style leaves a plain box of this font and size
// room for the widest number.
bool StyleLeavesRoom(const QFont& font, const QSize& size) {
    QLineEdit plain;
    plain.setFont(font);
    plain.resize(size);
    plain.ensurePolished();
    const QRect room = platform::LineEditTextRoom(plain);
    const QSize needs =
        platform::LineEditTextSize(plain, QString::fromLatin1(platform::WidestBoxNumber));
    return room.width() >= needs.width() && room.height() >= needs.height();
}

// A window of one edit box with a label `gap` design pixels below it.
class TightForm : public platform::TForm {
public:
    explicit TightForm(int gap) {
        platform::FormLayout f;
        f.name = "Tight";
        f.caption = "Tight";
        f.clientSize = {120, 80};
        f.font = {"System", 16};
        const platform::FontSpec font{"MS Sans Serif", 15};
        f.controls = {platform::EditSpec("Box", {10, 10, 61, 24}, "145.9", font, 0),
                      platform::LabelSpec("Below", {10, 10 + gap, 61, 16}, "below", font)};
        Load(f, *this, {{&TightForm::box, "Box"}, {&TightForm::below, "Below"}});
    }
    platform::TEdit* box = nullptr;
    platform::TLabel* below = nullptr;
};

} // namespace

class TestStyles : public QObject, private testing_support::ProgramStart {
    Q_OBJECT

    void Start() {
        StartProgram({.executable = QStringLiteral("/usr/bin/vantorel"),
                      .icon = QString(),
                      .separator = [] { return std::string(1, '.'); }});
        ShowMainWindow();
    }

private slots:
    // The style asked for is the one in use: Qt falls back to its default
    // style, silently, for a style it cannot load.
    void initTestCase() {
        const QString asked = qEnvironmentVariable("QT_STYLE_OVERRIDE");
        if (!asked.isEmpty())
            QCOMPARE(BaseStyleName(QApplication::style()).toLower(), asked.toLower());
    }
    void cleanup() { StopProgram(); }

    void noControlRunsIntoAnother() {
        Start();
        qInfo() << "style" << BaseStyleName(QApplication::style()) << "ratio"
                << Converter->devicePixelRatioF() << "dpi"
                << Converter->screen()->logicalDotsPerInch();
        const QList<QWidget*> controls =
            Converter->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(controls.size(), 14);
        for (qsizetype i = 0; i < controls.size(); ++i) {
            QVERIFY2(Converter->rect().contains(controls[i]->geometry()),
                     qPrintable(Describe(controls[i])));
            for (qsizetype j = i + 1; j < controls.size(); ++j)
                QVERIFY2(!controls[i]->geometry().intersects(controls[j]->geometry()),
                         qPrintable(Describe(controls[i]) + " overlaps " + Describe(controls[j])));
        }
    }

    // The texts a user sees in the boxes: typed, the defaults, and results
    // the program writes (the widest ones of a conversion).
    void everyBoxTextFits_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        for (const char* text : {"145.9", "282.5", "  1.00", "  9.42", "30"}) {
            QTest::addRow("MPGBox %s", text) << "MPGBox" << text;
            QTest::addRow("Decibelbox %s", text) << "Decibelbox" << text;
        }
        QTest::addRow("pplitre") << "pplitre"
                                 << "69.9";
        QTest::addRow("distance") << "distance"
                                  << "100";
    }
    void everyBoxTextFits() {
        QFETCH(QString, box);
        QFETCH(QString, text);
        Start();
        auto* edit = Converter->findChild<QLineEdit*>(box);
        QVERIFY(edit);
        edit->setText(text);
        edit->setCursorPosition(0);
        const QString problem = TextDoesNotFit(*edit, text);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void buttonCaptionsFit() {
        Start();
        for (QPushButton* button : {static_cast<QPushButton*>(Converter->Button1),
                                    static_cast<QPushButton*>(Converter->Button3)}) {
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            const QRect contents =
                button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            const QSize text = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
            QVERIFY2(contents.width() >= text.width() && contents.height() >= text.height(),
                     qPrintable(Describe(button)));
        }
    }

    // A box keeps the height its style asks for wherever the layout has the
    // room for it, and its style wherever that leaves its text room: the
    // window looks as it always has under the styles that fit the design.
    void boxesKeepTheirStyleWhereItHasRoom() {
        Start();
        for (QLineEdit* box : Converter->findChildren<QLineEdit*>()) {
            const platform::ControlSpec* control = nullptr;
            for (const platform::ControlSpec& c : Converter->BuiltLayout().controls)
                control = c.name == box->objectName().toStdString() ? &c : control;
            QVERIFY(control);
            const int room = platform::RoomBelow(Converter->BuiltLayout(), control->bounds);
            QLineEdit plain;
            plain.setFont(box->font());
            const int asked = plain.sizeHint().height();
            QCOMPARE(box->height(), room > 0 ? std::min(asked, room) : asked);
            // Its style, unless that style leaves its text too little room.
            QCOMPARE(box->style() == QApplication::style(),
                     StyleLeavesRoom(box->font(), box->size()));
        }
    }

    // A box with less room than its style's frame leaves for the text is
    // drawn with a thinner frame, and its text fits.
    void aTightBoxGetsAThinnerFrame() {
        TightForm form(20);
        platform::TEdit* box = form.box;
        const QRect below = form.below->geometry();
        QVERIFY2(box->geometry().bottom() < below.top(), qPrintable(Describe(box)));
        const QString problem = TextDoesNotFit(*box, box->text());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // Under a style that would leave the text too little room, the box
        // has a style of its own with a thinner frame or smaller margins.
        const bool roomy = StyleLeavesRoom(box->font(), box->size());
        QCOMPARE(box->style() == QApplication::style(), roomy);
        if (!roomy)
            QCOMPARE(BaseStyleName(box->style()), BaseStyleName(QApplication::style()));
    }
};

VANTOREL_QTEST_MAIN(TestStyles)
#include "tst_styles.moc"
