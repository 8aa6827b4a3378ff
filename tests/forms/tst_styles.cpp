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

// QLineEdit's margin left and right of its text inside the contents.
constexpr int TextHorizontalMargin = 2;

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

// Where the text of `box` (one line) has to fit: its contents rectangle.
QString TextDoesNotFit(const QLineEdit& box, const QString& text) {
    const QRect contents = platform::LineEditContents(box);
    const int wide = box.fontMetrics().horizontalAdvance(text) + 2 * TextHorizontalMargin;
    const int tall = platform::LineEditTextHeight(box);
    if (contents.width() >= wide && contents.height() >= tall && box.rect().contains(contents))
        return {};
    return QStringLiteral("'%1' needs %2x%3 in %4, whose contents are %5x%6 (style %7)")
        .arg(text)
        .arg(wide)
        .arg(tall)
        .arg(Describe(&box))
        .arg(contents.width())
        .arg(contents.height())
        .arg(BaseStyleName(box.style()));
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
        Load(f, {});
    }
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
    // room for it, and its style: the window looks as it always has under
    // the styles that fit the design.
    void boxesKeepTheirStyleWhereItHasRoom() {
        Start();
        for (QLineEdit* box : Converter->findChildren<QLineEdit*>()) {
            const platform::ControlSpec* spec = nullptr;
            for (const platform::ControlSpec& c : Converter->BuiltLayout().controls)
                spec = c.name == box->objectName().toStdString() ? &c : spec;
            QVERIFY(spec);
            const int room = platform::RoomBelow(Converter->BuiltLayout(), spec->bounds);
            QLineEdit plain;
            plain.setFont(box->font());
            const int asked = plain.sizeHint().height();
            QCOMPARE(box->height(), room > 0 ? std::min(asked, room) : asked);
            if (box->height() == asked)
                QCOMPARE(box->style(), QApplication::style());
        }
    }

    // A box with less room than its style's frame leaves for the text is
    // drawn with a thinner frame, and its text fits.
    void aTightBoxGetsAThinnerFrame() {
        TightForm form(20);
        auto* box = form.Control<platform::TEdit>("Box");
        const QRect below = form.Control<platform::TLabel>("Below")->geometry();
        QVERIFY2(box->geometry().bottom() < below.top(), qPrintable(Describe(box)));
        const QString problem = TextDoesNotFit(*box, box->text());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // Under a style whose frame would leave the text too little room,
        // the box has a style of its own with a thinner frame.
        QLineEdit plain;
        plain.setFont(box->font());
        plain.resize(box->size());
        const bool roomy =
            platform::LineEditContents(plain).height() >= platform::LineEditTextHeight(plain);
        QCOMPARE(box->style() == QApplication::style(), roomy);
        if (!roomy) {
            QCOMPARE(BaseStyleName(box->style()), BaseStyleName(QApplication::style()));
            QVERIFY(box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, box) <
                    plain.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &plain));
        }
    }
};

VANTOREL_QTEST_MAIN(TestStyles)
#include "tst_styles.moc"
