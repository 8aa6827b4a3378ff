// The form layer on its own: scaling, titles, the edit boxes' events, Enter
// and the default button, the uncaught-error box and message boxes. A small
// probe window built from layout data stands in for the real ones.

#include "QtTestSupport.h"
#include "platform/Application.h"
#include "platform/Fonts.h"
#include "platform/Form.h"
#include "platform/Scaling.h"
#include "platform/TitleBar.h"
#include "platform/compat/OkButton.h"
#include "platform/desktop/Desktop.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

using namespace platform;
using testing_support::AnswerNextModal;
using testing_support::ModalSeen;
using testing_support::RecordingBoxes;

namespace {

FormLayout ProbeLayout() {
    FormLayout f;
    f.name = "Probe";
    f.caption = "Probe";
    f.clientSize = {220, 130};
    f.font = {"MS Sans Serif", 15};
    f.scaled = false;
    const platform::FontSpec font{"MS Sans Serif", 15};
    auto edit = [&](std::string name, Rect r, std::string text, int tab) {
        return platform::EditSpec(std::move(name), r, std::move(text), font, tab);
    };
    auto button = [&](std::string name, Rect r, std::string caption, int tab, bool isDefault) {
        ControlSpec c = platform::ButtonSpec(std::move(name), r, std::move(caption), font, tab);
        c.defaultButton = isDefault;
        return c;
    };
    auto label = [&](std::string name, Rect r, std::string caption, std::string describes) {
        ControlSpec c = platform::LabelSpec(std::move(name), r, std::move(caption), font);
        c.autoSize = true;
        c.describes = std::move(describes);
        return c;
    };
    auto image = [](std::string name, Rect r, std::string path) {
        return platform::ImageSpec(std::move(name), r, std::move(path));
    };
    f.controls = {label("Caption", {10, 80, 50, 16}, "Name:", "First"),
                  image("Picture", {120, 80, 20, 20}, ":/no/such/picture.png"),
                  edit("First", {10, 10, 90, 24}, "alpha", 0),
                  edit("Second", {10, 45, 90, 24}, "beta", 1),
                  button("Other", {120, 10, 90, 28}, "Other", 2, false),
                  button("Default", {120, 45, 90, 28}, "Go", 3, true)};
    return f;
}

// Logs every event as "<control>.<event>"; an enter also logs the selected
// text at that moment in brackets.
class ProbeForm : public TForm {
public:
    ProbeForm() {
        Load(ProbeLayout(), *this,
             {{&ProbeForm::caption, "Caption"},
              {&ProbeForm::picture, "Picture"},
              {&ProbeForm::first, "First"},
              {&ProbeForm::second, "Second"},
              {&ProbeForm::other, "Other"},
              {&ProbeForm::go, "Default"}});
        for (TEdit* edit : {first, second}) {
            const std::string name = edit->objectName().toStdString();
            Log(edit, &TEdit::changed, [=] { return name + ".change"; });
            Log(edit, &TEdit::clicked, [=] { return name + ".click"; });
            Log(edit, &TEdit::exited, [=] { return name + ".exit"; });
            Log(edit, &TEdit::entered,
                [=] { return name + ".enter(" + edit->selectedText().toStdString() + ")"; });
        }
        Log(other, &TButton::clicked, [] { return std::string("Other.click"); });
        Log(caption, &TLabel::clicked, [] { return std::string("Caption.click"); });
        On(go, &TButton::clicked, &ProbeForm::DefaultClick);
    }
    void DefaultClick() {
        log.push_back("Default.click");
        if (throwOnDefault)
            throw std::runtime_error("broken value");
    }
    std::vector<std::string> log;
    bool throwOnDefault = false;
    TLabel* caption = nullptr;
    TImage* picture = nullptr;
    TEdit* first = nullptr;
    TEdit* second = nullptr;
    TButton* other = nullptr;
    TButton* go = nullptr;

private:
    template <class Control, class Signal, class Entry>
    void Log(Control* control, Signal signal, Entry entry) {
        connect(control, signal, this, [this, entry] { log.push_back(entry()); });
    }
};

// A form whose members are a probe layout's First (an edit box) and Other (a
// button), built from a changed probe layout: what goes wrong is the change
// alone.
class BindingForm : public TForm {
public:
    explicit BindingForm(const FormLayout& layout) {
        Load(layout, *this, {{&BindingForm::first, "First"}, {&BindingForm::other, "Other"}});
    }
    TEdit* first = nullptr;
    TButton* other = nullptr;
};

using Log = std::vector<std::string>;

// A window that counts the close events it gets and refuses them, as About
// does (it hides itself instead), until told to accept them.
class ClosingWindow : public QWidget {
public:
    int closes = 0;
    bool accept = false;

protected:
    void closeEvent(QCloseEvent* e) override {
        ++closes;
        e->setAccepted(accept);
    }
};

} // namespace

// Test data columns store their values in QVariant, which needs these types declared to the
// meta-type system. The macro specialises a Qt template and so has to stand at global scope,
// outside the unnamed namespace that holds Log.
Q_DECLARE_METATYPE(platform::Rect)
Q_DECLARE_METATYPE(Log)

class TestPlatform : public QObject {
    Q_OBJECT

    std::unique_ptr<TApplication> app;
    // The application is given the address of this member, so it must outlive the application;
    // cleanup destroys the application after each test while this object stays.
    RecordingBoxes boxes;
    // Filled in by CreateForm in init and expected to be null again once the application is
    // destroyed, so no test may keep a copy of it beyond cleanup.
    ProbeForm* probe = nullptr;

    // Focus follows the active window, so the tests of enter, exit and keys must wait for
    // activation here; keys sent earlier could arrive before First has the focus.
    void ShowProbe() {
        probe->show();
        QVERIFY(QTest::qWaitForWindowActive(probe));
    }

private slots:
    // Qt Test calls this before every test function and again for every data row, so each row
    // starts with a new application, an empty list of boxes and a freshly built probe.
    void init() {
        // The path is chosen so that the title rules make a change visible: directory and
        // extension go and the rest is lower-cased, which turns PROBE.bin into "Probe", the title
        // the error box tests expect.
        app = std::make_unique<TApplication>(QString(), QStringLiteral("/opt/bin/PROBE.bin"));
        boxes = RecordingBoxes();
        // With the recorder in place a message box is noted and the call returns. Tests that want
        // the real box pass nullptr instead, and must then arrange an answer beforehand.
        app->SetMessageBoxes(&boxes);
        app->CreateForm(probe);
    }
    // Destroying the application has to take the form with it and reset the pointer that
    // CreateForm filled; the check fails if either the reset or the order of destruction changes.
    void cleanup() {
        app.reset();
        QVERIFY(probe == nullptr);
    }

    // --- pure functions ------------------------------------------------------

    void mulDivRound_data() {
        // Expected values are value * num / den rounded to the nearest whole number, with halves
        // going away from zero.
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("num");
        QTest::addColumn<int>("den");
        QTest::addColumn<int>("expected");
        QTest::newRow("exact") << 20 << 16 << 20 << 16;
        QTest::newRow("down") << 22 << 16 << 20 << 18;       // 17.6
        QTest::newRow("half up") << 22 << 25 << 20 << 28;    // 27.5
        QTest::newRow("below half") << 17 << 25 << 20 << 21; // 21.25
        // The exact result is -27.5 and must become -28, the mirror image of the 27.5 row. Adding
        // a half and rounding down would give -27.
        QTest::newRow("negative half") << -22 << 25 << 20 << -28;
        QTest::newRow("zero") << 0 << 16 << 20 << 0;
    }
    void mulDivRound() {
        QFETCH(int, value);
        QFETCH(int, num);
        QFETCH(int, den);
        QFETCH(int, expected);
        QCOMPARE(MulDivRound(value, num, den), expected);
    }

    void scaleRect_data() {
        QTest::addColumn<int>("h");
        QTest::addColumn<Rect>("design");
        QTest::addColumn<Rect>("expected");
        // 96 ppi: factor 0.8. Right and bottom edges are scaled, not sizes.
        QTest::newRow("96 ppi label") << 16 << Rect{22, 17, 101, 16} << Rect{18, 14, 80, 12};
        // The left edge 154 becomes 123.2, so 123, and the right edge 245 becomes 196, which
        // leaves a width of 73. From top 240 and bottom 271 come 192 and 216.8, so 217, and a
        // height of 25.
        QTest::newRow("96 ppi button") << 16 << Rect{154, 240, 91, 31} << Rect{123, 192, 73, 25};
        // Shows the difference between scaling edges and scaling sizes: 152 becomes 122 and 159
        // becomes 127, giving a width of 5, whereas the width 7 scaled by itself would be 5.6 and
        // round to 6.
        QTest::newRow("96 ppi narrow") << 16 << Rect{152, 206, 7, 16} << Rect{122, 165, 5, 13};
        QTest::newRow("120 ppi unchanged") << 20 << Rect{22, 17, 101, 16} << Rect{22, 17, 101, 16};
        // The factor is 25 / 20 = 1.25. Left is 27.5, which rounds up to 28, and the right edge
        // 123 becomes 153.75, so 154; the width is 126.
        QTest::newRow("150 ppi") << 25 << Rect{22, 17, 101, 16} << Rect{28, 21, 126, 20};
        // The factor is 1.6: the edges 16 and 107 become 26 and 171, so the width is 145, not the
        // 146 that 91 * 1.6 would round to.
        QTest::newRow("192 ppi") << 32 << Rect{16, 240, 91, 31} << Rect{26, 384, 145, 50};
    }
    void scaleRect() {
        QFETCH(int, h);
        QFETCH(Rect, design);
        QFETCH(Rect, expected);
        // The last argument is the line height of the design, 20; h is the one measured for the
        // current screen, and the factor is their quotient.
        const Rect got = ScaleRect(design, h, 20);
        QCOMPARE(got.left, expected.left);
        QCOMPARE(got.top, expected.top);
        QCOMPARE(got.width, expected.width);
        QCOMPARE(got.height, expected.height);
    }

    void fontSizeAndLineHeight_data() {
        QTest::addColumn<double>("ppi");
        QTest::addColumn<int>("fontSize");
        QTest::addColumn<double>("scaledLine");
        QTest::addColumn<double>("designLine");
        QTest::addColumn<int>("h");
        // Window font 16 px at 120 ppi; the line heights are what Liberation
        // Sans measures (unrounded) at the scaled and at the design size.
        QTest::newRow("96 ppi") << 96.0 << 13 << 14.5156 << 17.875 << 16;
        // At the design's own resolution both measurements agree, so the quotient is 1 and the
        // result is the design value 20 itself.
        QTest::newRow("120 ppi") << 120.0 << 16 << 17.875 << 17.875 << 20;
        // The font is 16 * 144 / 120 = 19.2, so 19, and the line height 20 * 21.2266 / 17.875 =
        // 23.75, so 24.
        QTest::newRow("144 ppi") << 144.0 << 19 << 21.2266 << 17.875 << 24;
        // The font is 25.6, so 26. The line height comes out a hair above 32.5 and rounds to 33,
        // so a coarser measurement or an early rounding could tip this row to 32.
        QTest::newRow("192 ppi") << 192.0 << 26 << 29.0469 << 17.875 << 33;
        // Feeds in the measurements rounded to whole pixels: 20 * 16 / 18 = 17.8 gives 18, where
        // the unrounded heights of the first row give 16. This is why the line heights must stay
        // fractional until the last step.
        QTest::newRow("whole pixels would say 18") << 96.0 << 13 << 16.0 << 18.0 << 18;
        // With no measurement the quotient would be 0 / 0, so the design line height is returned
        // and the layout keeps its size.
        QTest::newRow("nothing measured") << 120.0 << 16 << 0.0 << 0.0 << 20;
    }
    void fontSizeAndLineHeight() {
        QFETCH(double, ppi);
        QFETCH(int, fontSize);
        QFETCH(double, scaledLine);
        QFETCH(double, designLine);
        QFETCH(int, h);
        // The 16 and 120 are the design's window font size and resolution, fixed for every row, so
        // the column ppi alone decides the font size.
        QCOMPARE(ScaledFontSize(16, ppi, 120), fontSize);
        QCOMPARE(EffectiveLineHeight(scaledLine, designLine, 20), h);
    }

    // Checks that one factor reaches the client area, the control bounds and the control fonts
    // alike; the values are picked so that rounding differs between edges and sizes.
    void scaleLayout() {
        FormLayout f;
        f.clientSize = {263, 289};
        f.font = {"System", 16};
        ControlSpec c;
        c.bounds = {152, 16, 61, 24};
        c.font = {"MS Sans Serif", 15};
        f.controls = {c};

        const FormLayout small = ScaleLayout(f, 16);
        QCOMPARE(small.clientSize.width, 210);
        QCOMPARE(small.clientSize.height, 231);
        QCOMPARE(small.controls[0].font.pixelSize, 12);
        QCOMPARE(small.controls[0].bounds.left, 122);
        // The edges 152 and 213 become 122 and 170, hence 48; 61 * 0.8 = 48.8 would have rounded
        // to 49.
        QCOMPARE(small.controls[0].bounds.width, 48);

        const FormLayout same = ScaleLayout(f, 20);
        QCOMPARE(same.clientSize.width, 263);
        QCOMPARE(same.controls[0].font.pixelSize, 15);
        QCOMPARE(same.controls[0].bounds.width, 61);
    }

    // The same scaling with a free numerator and denominator. DevicePixelsPerMille turns a screen
    // ratio into a whole number for that fraction, so 1.25 becomes 1250 and the layout is
    // multiplied by 1000 / 1250 = 0.8.
    void scaleLayoutBy() {
        FormLayout f;
        f.clientSize = {225, 328};
        f.font = {"MS Sans Serif", 11};
        ControlSpec c;
        c.bounds = {16, 8, 201, 129};
        c.font = {"MS Sans Serif", 11};
        f.controls = {c};
        QCOMPARE(DevicePixelsPerMille(1.0), 1000);
        QCOMPARE(DevicePixelsPerMille(1.25), 1250);
        // A ratio of zero counts as 1.0, which keeps a zero out of the denominator when the layout
        // is scaled back.
        QCOMPARE(DevicePixelsPerMille(0.0), 1000);
        // Undoing a ratio of 1.25: logical sizes that come out at the design
        // size in device pixels.
        const FormLayout logical = ScaleLayoutBy(f, 1000, 1250);
        QCOMPARE(logical.clientSize.width, 180);
        // 328 * 0.8 = 262.4 rounds down, while the control's left edge, 12.8, rounds up to 13 and
        // its top, 6.4, down to 6.
        QCOMPARE(logical.clientSize.height, 262);
        QCOMPARE(logical.controls[0].bounds.left, 13);
        QCOMPARE(logical.controls[0].bounds.top, 6);
        QCOMPARE(logical.controls[0].bounds.width, 174 - 13); // right edge 217 * 0.8
        // The bottom edge is (8 + 129) * 0.8 = 109.6, so 110, and the scaled top 6 is taken off
        // it.
        QCOMPARE(logical.controls[0].bounds.height, 110 - 6);
        QCOMPARE(logical.controls[0].font.pixelSize, 9);
        QCOMPARE(ScaleLayoutBy(f, 1000, 1000).clientSize.width, 225);
        FormLayout tiny = f;
        tiny.controls[0].font.pixelSize = 1;
        // A quarter of one pixel would round to 0, which is no usable font size, so the result is
        // held at 1 or more.
        QCOMPARE(ScaleLayoutBy(tiny, 1, 4).controls[0].font.pixelSize, 1);
    }

    // The room below a box: down to the nearest control under it that
    // shares some of its columns; controls beside it, above it or clear of
    // its columns do not count.
    void roomBelow() {
        FormLayout f;
        const auto at = [](int left, int top, int width, int height) {
            ControlSpec c;
            c.bounds = {left, top, width, height};
            return c;
        };
        const Rect box{152, 16, 61, 24};
        f.controls = {at(152, 16, 61, 24), // the box itself
                      at(22, 17, 101, 16), // its label, beside it
                      at(218, 60, 32, 16), // below, right of its columns
                      at(100, 90, 53, 16), // below, its last column the box's first
                      at(152, 56, 61, 24), // the next row
                      at(160, 10, 5, 5)};  // above
        QCOMPARE(RoomBelow(f, box), 40);
        f.controls[4].bounds.top = 100;
        QCOMPARE(RoomBelow(f, box), 74);
        f.controls.resize(3);
        QCOMPARE(RoomBelow(f, box), -1);
    }

    // Qt's figures as the rounding policies give them (Floor is the
    // program's; PassThrough a user's choice).
    void desktopScale_data() {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<double>("logicalDpi");
        QTest::addColumn<double>("fontDpi");
        QTest::addColumn<double>("scale");
        QTest::newRow("96 dpi") << 1.0 << 96.0 << 96.0 << 1.0;
        QTest::newRow("Xft.dpi 120, rounded down") << 1.0 << 120.0 << 96.0 << 1.25;
        QTest::newRow("Xft.dpi 144, rounded down") << 1.0 << 144.0 << 96.0 << 1.5;
        QTest::newRow("Xft.dpi 168, rounded down") << 1.0 << 168.0 << 96.0 << 1.75;
        QTest::newRow("Xft.dpi 144, passed through") << 1.5 << 96.0 << 96.0 << 1.5;
        QTest::newRow("Xft.dpi 192") << 2.0 << 96.0 << 96.0 << 2.0;
        QTest::newRow("Xft.dpi 240, rounded down") << 2.0 << 120.0 << 96.0 << 2.5;
        QTest::newRow("QT_SCALE_FACTOR 1.5") << 1.5 << 96.0 << 96.0 << 1.5;
        QTest::newRow("QT_SCALE_FACTOR 3") << 3.0 << 96.0 << 96.0 << 3.0;
        QTest::newRow("output scale 2") << 2.0 << 96.0 << 96.0 << 2.0;
        QTest::newRow("QT_FONT_DPI 144, rounded down") << 1.0 << 144.0 << 144.0 << 1.0;
        QTest::newRow("QT_FONT_DPI 144, passed through") << 1.5 << 96.0 << 144.0 << 1.0;
        QTest::newRow("QT_FONT_DPI 192") << 2.0 << 96.0 << 192.0 << 1.0;
        QTest::newRow("QT_FONT_DPI 144, output scale 2") << 2.0 << 144.0 << 144.0 << 2.0;
        QTest::newRow("QT_FONT_DPI 72") << 1.0 << 72.0 << 72.0 << 1.0;
        QTest::newRow("2x, computed a hair low") << 1.0 << 191.99999999 << 96.0 << 2.0;
        QTest::newRow("zero ratio") << 0.0 << 96.0 << 96.0 << 1.0;
        QTest::newRow("no dpi") << 1.0 << 0.0 << 96.0 << 1.0;
        QTest::newRow("not a number") << std::nan("") << 96.0 << 96.0 << 1.0;
        QTest::newRow("huge") << 1e300 << 96.0 << 96.0 << 64.0;
    }
    void desktopScale() {
        QFETCH(double, ratio);
        QFETCH(double, logicalDpi);
        QFETCH(double, fontDpi);
        QFETCH(double, scale);
        QCOMPARE(DesktopScale(ratio, logicalDpi, fontDpi), scale);
    }

    void choosePicture_data() {
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("doubled");
        QTest::addColumn<int>("drawn");
        QTest::addColumn<bool>("smooth");
        QTest::newRow("1") << 1.0 << true << 1 << false;
        QTest::newRow("1.25") << 1.25 << true << 2 << true;
        QTest::newRow("1.5, no doubled picture") << 1.5 << false << 1 << true;
        QTest::newRow("2") << 2.0 << true << 2 << false;
        QTest::newRow("2, no doubled picture") << 2.0 << false << 1 << false;
        QTest::newRow("2.5") << 2.5 << true << 2 << true;
        QTest::newRow("3") << 3.0 << true << 1 << false;
        QTest::newRow("4") << 4.0 << true << 2 << false;
        QTest::newRow("0.75") << 0.75 << true << 1 << true;
    }
    void choosePicture() {
        QFETCH(double, scale);
        QFETCH(bool, doubled);
        QFETCH(int, drawn);
        QFETCH(bool, smooth);
        QCOMPARE(ChoosePicture(scale, doubled), (PictureChoice{drawn, smooth}));
    }

    void applicationTitle_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("upper case") << "FUEL.EXE"
                                    << "Fuel";
        QTest::newRow("directory") << "/x/MyConv.Exe"
                                   << "Myconv";
        // The first character keeps its case, whatever it is.
        QTest::newRow("plain") << "vantorel"
                               << "vantorel";
        QTest::newRow("installed") << "/usr/bin/Vantorel"
                                   << "Vantorel";
        // The name is cut at the first dot, not the last, so ".tar" goes together with ".gz".
        QTest::newRow("first dot") << "/tmp/ARCHIVE.tar.gz"
                                   << "Archive";
        // The directory has to be removed before the dot is looked for. Cutting "/opt/v1.2/RUN" at
        // its first dot would leave "/opt/v1" and so the title "v1".
        QTest::newRow("dot in directory") << "/opt/v1.2/RUN"
                                          << "Run";
        // Only the characters after the first are lower-cased; nothing is ever raised to upper
        // case.
        QTest::newRow("first keeps case") << "mPG"
                                          << "mpg";
        QTest::newRow("accented") << QString::fromUtf8("/x/ÉCOLE.bin")
                                  << QString::fromUtf8("École");
        // The first dot is the first character of the file name, so nothing remains before it, and
        // the step that sets the first character apart must cope with an empty name.
        QTest::newRow("hidden file") << "/x/.hidden"
                                     << "";
        // The title is limited to 255 characters: the first A as it was, then 254 lower-cased ones
        // out of the remaining 299.
        QTest::newRow("long") << QString(300, QLatin1Char('A'))
                              << "A" + QString(254, QLatin1Char('a'));
    }
    void applicationTitle() {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(ApplicationTitleFromPath(path), title);
    }

    // The title's lower-casing follows the locale where Unicode says it
    // differs.
    void lowerCaseFollowsTheLocale_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("lower");
        QTest::newRow("English I") << "en_GB"
                                   << "FIIL"
                                   << "fiil";
        QTest::newRow("Turkish dotless I") << "tr_TR"
                                           << "FIIL" << QString::fromUtf8("fııl");
        QTest::newRow("Turkish dotted I")
            << "tr_TR" << QString::fromUtf8("İSTANBUL") << QString::fromUtf8("istanbul");
        QTest::newRow("Turkish I with combining dot")
            << "tr_TR" << QString::fromUtf8("I\u0307X") << "ix";
        QTest::newRow("Azerbaijani") << "az_AZ"
                                     << "BIR" << QString::fromUtf8("bır");
        QTest::newRow("Lithuanian accented I")
            << "lt_LT" << QString::fromUtf8("\u00CCX") << QString::fromUtf8("i\u0307\u0300x");
        QTest::newRow("Lithuanian I before an accent")
            << "lt_LT" << QString::fromUtf8("I\u0301") << QString::fromUtf8("i\u0307\u0301");
        QTest::newRow("Lithuanian plain I") << "lt_LT"
                                            << "VILNIUS"
                                            << "vilnius";
        QTest::newRow("German") << "de_DE" << QString::fromUtf8("STRAẞE ÄÖÜ")
                                << QString::fromUtf8("straße äöü");
        QTest::newRow("Greek final sigma")
            << "el_GR" << QString::fromUtf8("ΟΔΟΣ ΣΑΣ") << QString::fromUtf8("οδος σας");
        QTest::newRow("final sigma anywhere")
            << "en_GB" << QString::fromUtf8("ΟΔΟΣ") << QString::fromUtf8("οδος");
        QTest::newRow("lone sigma") << "en_GB" << QString::fromUtf8("Σ") << QString::fromUtf8("σ");
    }
    void lowerCaseFollowsTheLocale() {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(QString, lower);
        // The first character keeps its case; the rest is lower-cased.
        QCOMPARE(ApplicationTitleFromPath("/x/X" + text, QLocale(locale)), "X" + lower);
    }

    void uncaughtErrorText_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        // An empty message has no last character to examine and must stay empty, without a lone
        // full stop.
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("letter") << "'x' is not a valid floating point value"
                                << "'x' is not a valid floating point value.";
        QTest::newRow("has full stop") << "Done."
                                       << "Done.";
        // The full stop is added only when the last character sorts after the full stop itself.
        // The apostrophe is 0x27 and the full stop 0x2E, so nothing is added, however odd that
        // looks beside the row for a letter.
        QTest::newRow("quote sorts before") << "'x'"
                                            << "'x'";
        QTest::newRow("bang sorts before") << "Oops !"
                                           << "Oops !";
        QTest::newRow("hyphen sorts before") << "a-"
                                             << "a-";
        // The slash is 0x2F, directly above the full stop, and the hyphen of the row before is
        // 0x2D, directly below it; together the two rows fix the boundary.
        QTest::newRow("slash sorts after") << "a/"
                                           << "a/.";
        QTest::newRow("digit") << "overflow 5"
                               << "overflow 5.";
        // In UTF-8 the pound sign ends in the byte 0xA3. It must count as larger than 0x2E, which
        // fails if the byte is compared as a signed char, where it is negative.
        QTest::newRow("pound sign") << QString::fromUtf8("cost £") << QString::fromUtf8("cost £.");
    }
    void uncaughtErrorText() {
        QFETCH(QString, message);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(UncaughtErrorText(message.toStdString())), text);
    }

    void fallbackFonts() {
        for (const char* design : {"MS Sans Serif", "System"}) {
            // QFontInfo reports the font that was really found, while QFont only repeats the
            // request; the checks below need the former.
            const QFont font = MakeFont({design, 15});
            const QFontInfo info(font);
            // Either family is accepted because the machine may have just one of them, and the
            // expected size is then worked out for the family that was found.
            QVERIFY2(info.family() == "Liberation Sans" || info.family() == "DejaVu Sans",
                     qPrintable(info.family()));
            QCOMPARE(info.pixelSize(), FallbackPixelSize(design, info.family(), 15));
        }
        // The window font keeps its 16 pixels even when replaced; only the controls' font is
        // reduced, as the rows of fallbackPixelSize_data spell out.
        QCOMPARE(QFontInfo(MakeFont({"System", 16})).pixelSize(), 16);
        // The design's own family leads the list, so it wins wherever it is installed, and the
        // generic name catches systems that have none of the named families.
        QCOMPARE(FontFamilies("System").first(), QStringLiteral("System"));
        QVERIFY(FontFamilies("System").contains("sans-serif"));
    }

    void fallbackPixelSize_data() {
        QTest::addColumn<QString>("design");
        QTest::addColumn<QString>("resolved");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("expected");
        // The size depends on the family that was found: for a design size of 15 Liberation Sans
        // is set at 13 and DejaVu Sans at 12.
        QTest::newRow("Liberation for 15") << "MS Sans Serif"
                                           << "Liberation Sans" << 15 << 13;
        QTest::newRow("Liberation for 12") << "MS Sans Serif"
                                           << "Liberation Sans" << 12 << 10;
        QTest::newRow("Liberation for 11") << "MS Sans Serif"
                                           << "Liberation Sans" << 11 << 10;
        QTest::newRow("DejaVu for 15") << "MS Sans Serif"
                                       << "DejaVu Sans" << 15 << 12;
        // When the requested family itself was found there is nothing to make up for, and the size
        // passes through unchanged.
        QTest::newRow("the real font") << "MS Sans Serif"
                                       << "MS Sans Serif" << 15 << 15;
        QTest::newRow("window font") << "System"
                                     << "Liberation Sans" << 16 << 16;
        // A reduced 1 must not become 0, since QFont accepts only pixel sizes above zero.
        QTest::newRow("never zero") << "MS Sans Serif"
                                    << "Liberation Sans" << 1 << 1;
    }
    void fallbackPixelSize() {
        QFETCH(QString, design);
        QFETCH(QString, resolved);
        QFETCH(int, size);
        QFETCH(int, expected);
        QCOMPARE(FallbackPixelSize(design.toStdString(), resolved, size), expected);
    }

    // The fallback sets the design's label texts in about the widths they
    // were laid out in.
    // The line heights the layout is scaled by, measured from one loaded
    // face resized, are those Qt gives for a font loaded at each size; for a
    // family the face is not of, Qt's own figure is taken.
    void lineHeightFromOneFace_data() {
        QTest::addColumn<QString>("loaded");
        QTest::addColumn<QString>("measured");
        QTest::newRow("window font from the controls' font") << "MS Sans Serif"
                                                             << "System";
        QTest::newRow("same family") << "MS Sans Serif"
                                     << "MS Sans Serif";
        // The loaded face cannot answer for the family that System resolves to, so this row takes
        // the path that asks Qt instead.
        QTest::newRow("another family") << "DejaVu Sans"
                                        << "System";
    }
    void lineHeightFromOneFace() {
        QFETCH(QString, loaded);
        QFETCH(QString, measured);
        // The meter is made once, at size 12, and then asked for every size from 4 to 64; size 12
        // is only where the face starts and must not influence the answers.
        const LineHeightMeter meter(FontSpec{loaded.toStdString(), 12});
        for (int size = 4; size <= 64; ++size) {
            const FontSpec font{measured.toStdString(), size};
            QCOMPARE(meter.Height(font), QFontMetricsF(MakeFont(font)).height());
        }
    }

    void fallbackKeepsTheDesignWidths() {
        const QFontMetricsF metrics(MakeFont({"MS Sans Serif", 15}));
        const std::pair<const char*, int> texts[] = {{"Miles per gallon :", 101},
                                                     {"Litres per 100 km :", 106},
                                                     {"At a price per litre of", 117},
                                                     {"a journey of ", 72},
                                                     {"will cost you", 71}};
        for (const auto& [text, width] : texts) {
            const double got = metrics.horizontalAdvance(QString::fromLatin1(text));
            // Allows 15 per cent less and 8 per cent more than the design width, so a text laid
            // out at 101 may measure about 86 to 109. The upper side is tighter because a text
            // that is too wide runs into its neighbours.
            QVERIFY2(got <= width * 1.08 && got >= width * 0.85,
                     qPrintable(QString("%1: %2 for %3").arg(text).arg(got).arg(width)));
        }
    }

    // --- building ------------------------------------------------------------

    // Each row changes one control of the probe layout (by its index in the
    // layout) and names what the refusal must say.
    void badLayoutsAreRefused_data() {
        QTest::addColumn<int>("control");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("describes");
        QTest::addColumn<QString>("refusal");
        const int unchanged = -1;
        QTest::newRow("sound layout") << 2 << "" << unchanged << ""
                                      << "";
        QTest::newRow("a member's control missing")
            << 4 << "Another" << unchanged << ""
            << "the layout 'Probe' has no control 'Other' of the member's kind";
        QTest::newRow("a member's control of another kind")
            << 2 << "" << int(ControlKind::Label) << ""
            << "the layout 'Probe' has no control 'First' of the member's kind";
        QTest::newRow("label describes an unknown control")
            << 0 << "" << unchanged << "Nowhere"
            << "label 'Caption' describes unknown control 'Nowhere'";
    }
    void badLayoutsAreRefused() {
        QFETCH(int, control);
        QFETCH(QString, name);
        QFETCH(int, kind);
        QFETCH(QString, describes);
        QFETCH(QString, refusal);
        FormLayout layout = ProbeLayout();
        ControlSpec& changed = layout.controls.at(std::size_t(control));
        if (!name.isEmpty())
            changed.name = name.toStdString();
        if (kind >= 0)
            changed.kind = ControlKind(kind);
        if (!describes.isEmpty())
            changed.describes = describes.toStdString();
        QString said;
        try {
            BindingForm form(layout);
        } catch (const std::logic_error& e) {
            said = QString::fromUtf8(e.what());
        }
        if (refusal.isEmpty())
            QVERIFY2(said.isEmpty(), qPrintable(said));
        else
            QVERIFY2(said == refusal, qPrintable("refused with: '" + said + "'"));
    }

    // Each Qt platform gets the desktop of its windowing system: the program
    // places its windows except on Wayland, where a tool window draws its
    // own title bar and Qt's decoration offers maximise on every window.
    void theDesktopFollowsQtsPlatform_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("places");
        QTest::addColumn<bool>("ownTitleBar");
        QTest::addColumn<bool>("silentMinimise");
        QTest::newRow("xcb") << "xcb" << true << false << false;
        QTest::newRow("wayland") << "wayland" << false << true << true;
        QTest::newRow("wayland-egl") << "wayland-egl" << false << true << true;
        QTest::newRow("offscreen") << "offscreen" << true << false << false;
        QTest::newRow("vnc") << "vnc" << true << false << false;
    }
    void theDesktopFollowsQtsPlatform() {
        QFETCH(QString, platform);
        QFETCH(bool, places);
        QFETCH(bool, ownTitleBar);
        QFETCH(bool, silentMinimise);
        const std::unique_ptr<Desktop> desktop = Desktop::For(platform);
        QVERIFY(desktop);
        QCOMPARE(desktop->PlacesWindows(), places);
        QCOMPARE(desktop->ToolWindowDrawsOwnTitleBar(), ownTitleBar);
        QCOMPARE(desktop->QtDecorationOffersMaximise(), ownTitleBar);
        QCOMPARE(desktop->MinimisesSilently(), silentMinimise);
    }

    // Whose title bar a tool window takes: on Wayland, the compositor's
    // where it draws the owner's (the owner is on screen with no frame from
    // Qt), its own where Qt frames the owner or the owner is not shown; the
    // window manager's always on X11; its own elsewhere, where nobody draws
    // a title bar. Offscreen, Qt frames a window unless it is frameless.
    void theDesktopTellsWhoDrawsTheOwnersTitleBar_data() {
        QTest::addColumn<bool>("framed");
        QTest::newRow("owner framed by Qt") << true;
        QTest::newRow("owner without Qt's frame") << false;
    }
    void theDesktopTellsWhoDrawsTheOwnersTitleBar() {
        QFETCH(bool, framed);
        QWidget owner;
        if (!framed)
            owner.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        owner.resize(100, 60);
        const std::unique_ptr<Desktop> wayland = Desktop::For(QStringLiteral("wayland"));
        QVERIFY(!wayland->DrawsTitleBarOf(owner));
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        QCOMPARE(owner.windowHandle()->frameMargins().isNull(), !framed);
        QCOMPARE(wayland->DrawsTitleBarOf(owner), !framed);
        QVERIFY(Desktop::For(QStringLiteral("xcb"))->DrawsTitleBarOf(owner));
        QVERIFY(!Desktop::For(QStringLiteral("offscreen"))->DrawsTitleBarOf(owner));
    }

    void builtControls() {
        QCOMPARE(probe->windowTitle(), QStringLiteral("Probe"));
        QCOMPARE(probe->size(), QSize(220, 130));
        // Not resizable by its border: the laid-out size is the minimum, and
        // with a maximise button there is no maximum and no resize increment
        // (which some window managers apply to a maximised window).
        QCOMPARE(probe->minimumSize(), QSize(220, 130));
        QCOMPARE(probe->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        QVERIFY(probe->sizeIncrement().isEmpty());
        QCOMPARE(probe->first->text(), QStringLiteral("alpha"));
        // An edit keeps the height its font gives it.
        QCOMPARE(probe->first->height(), probe->first->sizeHint().height());
        QCOMPARE(probe->first->accessibleName(), QStringLiteral("Name:"));
        QVERIFY(probe->second->accessibleName().isEmpty());
        QCOMPARE(probe->DefaultButton(), probe->go);
        // A missing picture leaves the image empty, shown or not.
        QVERIFY(probe->picture->pixmap().isNull());
        probe->show();
        QVERIFY(probe->picture->pixmap().isNull());
        probe->hide();
        // Auto-size: the label took its text's size, keeping its top left.
        auto* label = probe->caption;
        QCOMPARE(label->pos(), QPoint(10, 80));
        QCOMPARE(label->size(), label->sizeHint());
        label->SetCaption("A much longer caption");
        QCOMPARE(label->pos(), QPoint(10, 80));
        QCOMPARE(label->size(), label->sizeHint());
        QVERIFY(label->width() > 50);
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::black));
        QVERIFY(probe->log.empty()); // building fires nothing
    }

    // Typing and pasting stop at 32,767 characters, as in any edit box; what
    // the program writes is kept whole, and the usual limit holds again
    // once the box's text is that short again.
    void typedAndPastedTextStopsAtTheUsualLimit() {
        ShowProbe();
        TEdit* box = probe->first;
        const auto paste = [box] {
            QTest::keyClick(box, Qt::Key_End);
            QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        };
        const qsizetype limit = 32767;
        QGuiApplication::clipboard()->setText(QString(100000, QLatin1Char('7')));
        box->clear();
        paste();
        QCOMPARE(box->text().size(), limit);
        QCOMPARE(box->text(), QString(limit, QLatin1Char('7')));
        QTest::keyClicks(box, "8");
        QCOMPARE(box->text().size(), limit);

        // The program's own long text is kept whole.
        const std::string written(1 << 20, '1');
        box->WriteText(written);
        QCOMPARE(box->Utf8Text(), written);
        box->WriteText(written + "2");
        QCOMPARE(box->Utf8Text(), written + "2");
        // A short text written brings the usual limit back, ...
        box->WriteText("5");
        QCOMPARE(box->Utf8Text(), std::string("5"));
        paste();
        QCOMPARE(box->text().size(), limit);
        // ... and so does the user's cutting a long one down.
        box->WriteText(written);
        box->setCursorPosition(3);
        box->setSelection(3, (1 << 20) - 6); // the caret at the end of it
        QTest::keyClick(box, Qt::Key_Delete);
        QCOMPARE(box->Utf8Text(), std::string(6, '1'));
        QCoreApplication::processEvents();
        QCOMPARE(box->cursorPosition(), 3); // the caret stays where the user left it
        paste();
        QCOMPARE(box->text().size(), limit);
    }

    void centredOnFirstShow() {
        ShowProbe();
        const QRect area = probe->screen()->availableGeometry();
        // One pixel of play is allowed because QRect::center() works in whole numbers, and an even
        // and an odd size cannot share an exact centre.
        QVERIFY(qAbs(probe->geometry().center().x() - area.center().x()) <= 1);
        QVERIFY(qAbs(probe->geometry().center().y() - area.center().y()) <= 1);
    }

    // --- edit box events -----------------------------------------------------

    void firstActivationSelectsAndEnters() {
        ShowProbe();
        // The brackets show that the text was already selected when the enter handler ran, so
        // selecting has to come before the event.
        QCOMPARE(probe->log, Log{"First.enter(alpha)"});
        QCOMPARE(QApplication::focusWidget(), probe->first);
    }

    void tabExitsBeforeEnteringAndSelectsAll() {
        ShowProbe();
        probe->log.clear();
        QTest::keyClick(probe->first, Qt::Key_Tab);
        // The exit of the old box must be complete before the enter of the new one, so a handler
        // that tidies up on exit has finished when the next box reports in.
        QCOMPARE(probe->log, (Log{"First.exit", "Second.enter(beta)"}));
        // Qt reports Shift+Tab as the key Backtab with Shift held, so that is what has to be sent
        // here.
        QTest::keyClick(probe->second, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(probe->log,
                 (Log{"First.exit", "Second.enter(beta)", "Second.exit", "First.enter(alpha)"}));
    }

    void mouseClickPlacesCaret() {
        ShowProbe();
        probe->log.clear();
        QTest::mouseClick(probe->second, Qt::LeftButton, {}, QPoint(20, 10));
        // The focus moves on the press and the click is reported afterwards, hence exit, enter,
        // click. The empty brackets show that the mouse, unlike Tab, selects nothing.
        QCOMPARE(probe->log, (Log{"First.exit", "Second.enter()", "Second.click"}));
        QVERIFY(probe->second->selectedText().isEmpty());
        // A click in the box that already has the focus is only a click.
        probe->log.clear();
        QTest::mouseClick(probe->second, Qt::LeftButton, {}, QPoint(5, 10));
        QCOMPARE(probe->log, Log{"Second.click"});
        // A right-button click is no click.
        probe->log.clear();
        QTest::mouseClick(probe->second, Qt::RightButton, {}, QPoint(5, 10));
        // A right press can open the edit box's context menu, and an open popup takes the mouse
        // and keyboard input meant for what follows.
        if (QWidget* menu = QApplication::activePopupWidget())
            menu->close();
        QCOMPARE(probe->log, Log{});
    }

    void changeFiresForTypingAndProgramWrites() {
        ShowProbe();
        probe->log.clear();
        probe->first->WriteText("alpha"); // same text: nothing
        QCOMPARE(probe->log, Log{});
        bool changedBeforeReturn = false;
        probe->first->WriteText("gamma");
        changedBeforeReturn = probe->log == Log{"First.change"};
        QVERIFY(changedBeforeReturn);
        QCOMPARE(probe->first->Utf8Text(), std::string("gamma"));
        probe->log.clear();
        QTest::keyClick(probe->first, Qt::Key_X);
        QCOMPARE(probe->log, Log{"First.change"});
        // UTF-8 both ways.
        probe->first->WriteText("\xC2\xA3 5");
        QCOMPARE(probe->first->text(), QString::fromUtf8("£ 5"));
        QCOMPARE(probe->first->Utf8Text(), std::string("\xC2\xA3 5"));
    }

    // A program write leaves the caret at the start of the box; typing and
    // Tab go on as before, and a disable and re-enable keeps the caret there.
    void programWritePutsTheCaretAtTheStart() {
        ShowProbe();
        const std::string wide = "282500.00282500.00282500.00";
        probe->first->WriteText(wide);
        QCOMPARE(probe->first->cursorPosition(), 0);
        QVERIFY(!probe->first->hasSelectedText());
        probe->SetEnabledKeepingFocus(false);
        probe->SetEnabledKeepingFocus(true);
        QCOMPARE(QApplication::focusWidget(), probe->first);
        QCOMPARE(probe->first->cursorPosition(), 0);
        // Typing moves the caret with the text, as ever.
        QTest::keyClick(probe->first, Qt::Key_End);
        QTest::keyClicks(probe->first, "12");
        QCOMPARE(probe->first->Utf8Text(), wide + "12");
        QCOMPARE(probe->first->cursorPosition(), int(wide.size()) + 2);
        // Tab into a box still selects all of it, caret at the end.
        probe->second->WriteText(wide);
        QTest::keyClick(probe->first, Qt::Key_Tab);
        QCOMPARE(probe->second->selectedText(), QString::fromStdString(wide));
        QCOMPARE(probe->second->cursorPosition(), int(wide.size()));
    }

    // The second click of a double click, and every click of a triple click,
    // is a click. Qt hands the second press over as a double-click event, so
    // the widget sees press, release, double click, release.
    void everyClickOfAMultipleClickCounts_data() {
        QTest::addColumn<QString>("control");
        QTest::newRow("edit box") << "Second";
        QTest::newRow("label") << "Caption";
    }
    void everyClickOfAMultipleClickCounts() {
        QFETCH(QString, control);
        ShowProbe();
        // findChild goes by object name, so this finds a control only as long as Load gives each
        // widget the name from the layout.
        auto* target = probe->findChild<QWidget*>(control);
        QVERIFY(target);
        const QPoint at(4, 4);
        // Counts the click entries alone, since an edit box also logs enter and exit while a label
        // does not; both rows can then share the same figures.
        auto clicks = [&] {
            return std::count(probe->log.begin(), probe->log.end(),
                              control.toStdString() + ".click");
        };
        // This first click moves the focus into the edit box, so the sequence below starts from a
        // box that is already entered.
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
        probe->log.clear();
        // A double click...
        QTest::mousePress(target, Qt::LeftButton, {}, at);
        QTest::mouseRelease(target, Qt::LeftButton, {}, at);
        QTest::mouseDClick(target, Qt::LeftButton, {}, at);
        QTest::mouseRelease(target, Qt::LeftButton, {}, at);
        // One click comes from press and release, the other from the double-click event and its
        // release; handling only plain presses would give 1.
        QCOMPARE(clicks(), 2);
        // ...and the third press of a triple click, which comes as a press.
        QTest::mousePress(target, Qt::LeftButton, {}, at);
        QTest::mouseRelease(target, Qt::LeftButton, {}, at);
        QCOMPARE(clicks(), 3);
        // A second press released outside the control is no click.
        QTest::mouseDClick(target, Qt::LeftButton, {}, at);
        // The release point (-5, -5) lies above and to the left of the control, so the count has
        // to stay at 3.
        QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(-5, -5));
        QCOMPARE(clicks(), 3);
        // Nor is a right-button double click.
        QTest::mouseDClick(target, Qt::RightButton, {}, at);
        QTest::mouseRelease(target, Qt::RightButton, {}, at);
        if (QWidget* menu = QApplication::activePopupWidget())
            menu->close();
        QCOMPARE(clicks(), 3);
    }

    void longTextIsNotCut() {
        const std::string longText(40000, '7');
        probe->first->WriteText(longText);
        QCOMPARE(probe->first->Utf8Text().size(), longText.size());
    }

    void switchingWindowsFiresNeitherEnterNorExit() {
        ShowProbe();
        // Moves to Second first, so that the final check can tell restored focus from focus that
        // merely fell back to the first control.
        QTest::keyClick(probe->first, Qt::Key_Tab);
        probe->log.clear();
        QWidget elsewhere;
        elsewhere.setWindowTitle("Elsewhere");
        elsewhere.resize(100, 100);
        elsewhere.show();
        elsewhere.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        probe->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(probe));
        // Qt sends focus events to the edit box when its window is left and entered again; they
        // must be told apart from moves between controls and not logged.
        QCOMPARE(probe->log, Log{});
        QCOMPARE(QApplication::focusWidget(), probe->second);
    }

    // --- Enter and the default button ----------------------------------------

    void enterKey_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<Log>("expected");
        const int none = Qt::NoModifier;
        QTest::newRow("Return in a box")
            << "First" << int(Qt::Key_Return) << none << Log{"Default.click"};
        // The keypad key always carries the keypad modifier, so that one has to be ignored when
        // checking that no modifier is held, while Shift beside it still blocks the key as a later
        // row shows.
        QTest::newRow("keypad Enter in a box")
            << "First" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << Log{"Default.click"};
        QTest::newRow("Shift+Return")
            << "First" << int(Qt::Key_Return) << int(Qt::ShiftModifier) << Log{};
        QTest::newRow("Ctrl+Return")
            << "First" << int(Qt::Key_Return) << int(Qt::ControlModifier) << Log{};
        QTest::newRow("Alt+Return")
            << "First" << int(Qt::Key_Return) << int(Qt::AltModifier) << Log{};
        QTest::newRow("Shift+keypad Enter") << "First" << int(Qt::Key_Enter)
                                            << int(Qt::ShiftModifier | Qt::KeypadModifier) << Log{};
        // A focused button takes Return for itself; the default button is meant for when the focus
        // is elsewhere, and the log must not show both.
        QTest::newRow("Return on another button")
            << "Other" << int(Qt::Key_Return) << none << Log{"Other.click"};
        QTest::newRow("Return on the default button")
            << "Default" << int(Qt::Key_Return) << none << Log{"Default.click"};
        QTest::newRow("Shift+Return on the default button")
            << "Default" << int(Qt::Key_Return) << int(Qt::ShiftModifier) << Log{};
        QTest::newRow("Space on another button")
            << "Other" << int(Qt::Key_Space) << none << Log{"Other.click"};
        // Escape has no button to act on here. It must not close the window either, which the
        // visibility check at the end of the test covers.
        QTest::newRow("Escape") << "First" << int(Qt::Key_Escape) << none << Log{};
        QTest::newRow("Escape on a button") << "Other" << int(Qt::Key_Escape) << none << Log{};
    }
    void enterKey() {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(Log, expected);
        ShowProbe();
        auto* target = probe->findChild<QWidget*>(focus);
        QVERIFY(target);
        // Setting the focus can itself log an exit and an enter, so the log is cleared after this
        // step and not before.
        target->setFocus(Qt::TabFocusReason);
        probe->log.clear();
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(probe->log, expected);
        QCOMPARE(QApplication::focusWidget(), target); // Enter never moves the focus
        QVERIFY(probe->isVisible());
    }

    void labelClick() {
        ShowProbe();
        probe->log.clear();
        QTest::mouseClick(probe->caption, Qt::LeftButton);
        QCOMPARE(probe->log, Log{"Caption.click"});
    }

    // --- errors and boxes ----------------------------------------------------

    void uncaughtErrorIsShownAndTheWindowCarriesOn() {
        ShowProbe();
        QTest::keyClick(probe->first, Qt::Key_Tab); // focus in Second, all selected
        probe->log.clear();
        probe->throwOnDefault = true;
        bool disabledWhileShown = false;
        boxes.onShow = [&](const MessageBoxRequest&) { disabledWhileShown = !probe->isEnabled(); };

        QTest::keyClick(probe->second, Qt::Key_Return);

        QCOMPARE(boxes.shown.size(), std::size_t(1));
        QCOMPARE(boxes.shown[0].title, std::string("Probe"));
        QCOMPARE(boxes.shown[0].text, std::string("broken value."));
        QVERIFY(disabledWhileShown);
        // Only the click: disabling and restoring moved the focus silently.
        QCOMPARE(probe->log, Log{"Default.click"});
        QVERIFY(probe->isEnabled());
        QVERIFY(QTest::qWaitForWindowActive(probe));
        QTRY_COMPARE(QApplication::focusWidget(), probe->second);
        QCOMPARE(probe->second->selectedText(), QStringLiteral("beta"));
        // The window takes input again.
        probe->throwOnDefault = false;
        QTest::keyClick(probe->second, Qt::Key_Z);
        QCOMPARE(probe->second->text(), QStringLiteral("z"));
        QTest::keyClick(probe->second, Qt::Key_Return);
        QCOMPARE(probe->log.back(), std::string("Default.click"));
        QCOMPARE(boxes.shown.size(), std::size_t(1));
    }

    void uncaughtErrorRealBox_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Escape") << int(Qt::Key_Escape);
    }
    void uncaughtErrorRealBox() {
        QFETCH(int, key);
        app->SetMessageBoxes(nullptr);
        ShowProbe();
        probe->throwOnDefault = true;
        ModalSeen seen;
        AnswerNextModal(seen, Qt::Key(key), probe);
        QTest::keyClick(probe->first, Qt::Key_Return);
        QVERIFY_ERROR_BOX(seen, QStringLiteral("Probe"), QStringLiteral("broken value."));
        QVERIFY(!seen.mainWindowEnabled);
        QVERIFY(probe->isEnabled());
        QVERIFY(QTest::qWaitForWindowActive(probe));
        QTRY_COMPARE(QApplication::focusWidget(), probe->first);
    }

    // The same two keys are used because either must close a box that has nothing but an OK
    // button.
    void messageDialogRealBox_data() { uncaughtErrorRealBox_data(); }
    void messageDialogRealBox() {
        QFETCH(int, key);
        app->SetMessageBoxes(nullptr);
        ShowProbe();
        probe->move(0, 0); // the box centres on the screen, not on the window
        ModalSeen seen;
        // Armed before MessageDialog, which blocks until the box is gone.
        AnswerNextModal(seen, Qt::Key(key));
        MessageDialog("Error", "Invalid or missing number !");
        const QRect area = probe->screen()->availableGeometry();
        QVERIFY(qAbs(seen.geometry.center().x() - area.center().x()) <= 2);
        QVERIFY(qAbs(seen.geometry.center().y() - area.center().y()) <= 2);
        QVERIFY_ERROR_BOX(seen, QStringLiteral("Error"),
                          QStringLiteral("Invalid or missing number !"));
    }

    // However long its text, a box keeps a margin of the screen free: Qt
    // alone makes it as wide as an 800-pixel screen for a long line.
    // The pictures of two icons at the sizes and ratios a button asks for.
    static void CompareIcons(const QIcon& actual, const QIcon& expected) {
        for (int size : {16, 32, 48}) {
            for (qreal ratio : {1.0, 2.0}) {
                const QPixmap a = actual.pixmap(QSize(size, size), ratio);
                const QPixmap e = expected.pixmap(QSize(size, size), ratio);
                // Equal sizes are settled first, and a failure leaves the function here, so the
                // loops below can use the bounds of one image for both.
                QCOMPARE(a.size(), e.size());
                QCOMPARE(a.devicePixelRatio(), e.devicePixelRatio());
                // The pixels, not the images: a PNG's carries a colour space.
                const QImage ai = a.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
                const QImage ei = e.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
                for (int y = 0; y < ai.height(); ++y) {
                    for (int x = 0; x < ai.width(); ++x)
                        QCOMPARE(ai.pixel(x, y), ei.pixel(x, y));
                }
            }
        }
    }

    // Fusion's OK icon read directly is the one Qt's Fusion gives.
    void fusionOkIconIsQts() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
        QSKIP("Fusion's own OK icon is read only on Qt 6.4; later, Qt makes the button itself");
#endif
        if (QIcon::hasThemeIcon(QStringLiteral("dialog-ok")))
            QSKIP("the icon theme has its own OK icon");
        const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("fusion")));
        QVERIFY(fusion);
        const QIcon ours = FusionOkIcon();
        QVERIFY(!ours.isNull());
        CompareIcons(ours, fusion->standardIcon(QStyle::SP_DialogOkButton));
    }

    // The OK button a box gets is Qt's standard one or one just like it:
    // the text, the role, and the icon where the style shows one.
    void okButtonIsLikeQts() {
        QMessageBox ours;
        QAbstractButton* ok = AddOkButton(ours);
        QVERIFY(ok);
        // The reference box is made by Qt alone and never shown; its button supplies the text and
        // icon for whatever style and language the test runs under.
        QMessageBox qts(QMessageBox::Critical, QStringLiteral("t"), QStringLiteral("x"),
                        QMessageBox::Ok);
        const QAbstractButton* standard = qts.button(QMessageBox::Ok);
        QVERIFY(standard);
        QCOMPARE(ok->text(), standard->text());
        QCOMPARE(ours.buttonRole(ok), QMessageBox::AcceptRole);
        // Guards against a second button beside the added one, which would also change what Return
        // and Escape do.
        QCOMPARE(ours.buttons().size(), 1);
        // Some styles show no icon on the button, so presence is compared first and the pictures
        // only when there is one.
        QCOMPARE(ok->icon().isNull(), standard->icon().isNull());
        if (!standard->icon().isNull())
            CompareIcons(ok->icon(), standard->icon());
    }

    void messageBoxNeverFillsTheScreen_data() {
        QTest::addColumn<QString>("text");
        // A single word offers no space to break at, so wrapping at spaces alone would leave the
        // box as wide as the whole word.
        QTest::newRow("one long word") << QString(400, QLatin1Char('W'));
        QTest::newRow("long words") << QString(60, QLatin1Char('M')) + " " +
                                           QString(90, QLatin1Char('W')) + " " +
                                           QString(70, QLatin1Char('8'));
        QTest::newRow("short") << "Invalid or missing number !";
    }
    void messageBoxNeverFillsTheScreen() {
        QFETCH(QString, text);
        app->SetMessageBoxes(nullptr);
        ShowProbe();
        ModalSeen seen;
        AnswerNextModal(seen, Qt::Key_Return);
        MessageDialog("Error", text.toStdString());
        QVERIFY_ERROR_BOX(seen, QStringLiteral("Error"), text);
        const QRect area = probe->screen()->availableGeometry();
        // The limit is three quarters of the available width: on an area 800 wide the box may be
        // at most 600.
        QVERIFY2(
            seen.geometry.width() <= area.width() * 3 / 4,
            qPrintable(QString("%1 px wide on %2").arg(seen.geometry.width()).arg(area.width())));
        QVERIFY(area.contains(seen.geometry));
        QVERIFY(qAbs(seen.geometry.center().x() - area.center().x()) <= 2);
    }

    void safetyNetCatchesWhatEscapesAnEvent() {
        // A local class cannot carry Q_OBJECT, but overriding event() needs none, as it is an
        // ordinary virtual function.
        struct Throwing : QObject {
            bool event(QEvent* e) override {
                if (e->type() == QEvent::User)
                    throw std::runtime_error("from deep inside");
                return QObject::event(e);
            }
        } object;
        QEvent event(QEvent::User);
        // sendEvent delivers before it returns, so the recorded box can be checked at once, and
        // the event may live on the stack.
        QCoreApplication::sendEvent(&object, &event);
        QCOMPARE(boxes.shown.size(), std::size_t(1));
        QCOMPARE(boxes.shown[0].text, std::string("from deep inside."));

        // A posted event belongs to the queue, which deletes it after delivery, so it has to come
        // from new. It covers the second way in, through the event loop.
        QCoreApplication::postEvent(&object, new QEvent(QEvent::User));
        QCoreApplication::processEvents();
        QCOMPARE(boxes.shown.size(), std::size_t(2));
    }

    void disablingKeepsTheFocusedControl() {
        ShowProbe();
        QTest::keyClick(probe->first, Qt::Key_Tab);
        probe->second->setSelection(1, 2);
        probe->log.clear();
        probe->SetEnabledKeepingFocus(false);
        QVERIFY(!probe->isEnabled());
        QTest::keyClick(probe, Qt::Key_Return); // a disabled window takes no keys
        probe->SetEnabledKeepingFocus(true);
        QCOMPARE(probe->log, Log{});
        QCOMPARE(QApplication::focusWidget(), probe->second);
        QCOMPARE(probe->second->selectionStart(), 1);
        QCOMPARE(probe->second->selectedText(), QStringLiteral("et"));
    }

    // Drawn as Qt's own Wayland decoration draws the windows beside it: its
    // 30-px bar and 3-px border, its close button's place, its colours.
    void ownTitleBar() {
        ClosingWindow window;
        window.setWindowTitle(QStringLiteral("About"));
        window.setFixedSize(200, 150);
        new OwnTitleBar(&window);
        QCOMPARE(OwnTitleBar::Margins(), QMargins(3, 30, 3, 3));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // One close button, 18 px square, 8 px in from the right edge and
        // centred in the bar's height, out of the tab order.
        QCOMPARE(window.findChildren<QPushButton*>().size(), qsizetype(1));
        QPushButton* close = window.findChild<QPushButton*>();
        QCOMPARE(close->accessibleName(), QStringLiteral("Close"));
        QCOMPARE(close->focusPolicy(), Qt::NoFocus);
        QCOMPARE(close->geometry(), QRect(200 - 18 - 8, 6, 18, 18));

        // The bar and the border in the application palette's window colour
        // (no frame line of another colour), the client area below it.
        const QImage shot = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QPalette p = QGuiApplication::palette();
        const QRgb background = p.color(QPalette::Active, QPalette::Window).rgb();
        for (const QPoint at : {QPoint(100, 0), QPoint(100, 29), QPoint(3, 1), QPoint(0, 75),
                                QPoint(199, 75), QPoint(100, 149), QPoint(150, 20)})
            QCOMPARE(shot.pixel(at), background);
        // The cross in the window-text colour (greyed while inactive), at
        // its middle; nothing of it in the button's corners.
        const QColor text = window.isActiveWindow()
                                ? p.color(QPalette::Active, QPalette::WindowText)
                                : p.color(QPalette::Disabled, QPalette::WindowText);
        const QPoint middle = close->geometry().center();
        const QColor crossed = QColor(shot.pixel(middle));
        QVERIFY2(qAbs(crossed.lightness() - text.lightness()) < 40,
                 qPrintable(crossed.name() + " " + text.name()));
        QCOMPARE(shot.pixel(close->geometry().topLeft()), background);
        // The title, centred over the bar: ink on both sides of the middle.
        int left = 0;
        int right = 0;
        for (int y = 6; y < 24; ++y)
            for (int x = 60; x < 140; ++x)
                if (shot.pixel(x, y) != background)
                    (x < 100 ? left : right) += 1;
        QVERIFY2(left > 10 && right > 10, qPrintable(QString("%1 %2").arg(left).arg(right)));

        // Its click closes the window through its native window, as a close
        // from the window manager does: one close event, which the window
        // may refuse; then a close that is accepted hides it.
        QTest::mouseClick(close, Qt::LeftButton);
        QCOMPARE(window.closes, 1);
        QVERIFY(window.isVisible());
        window.accept = true;
        QTest::mouseClick(close, Qt::LeftButton);
        QCOMPARE(window.closes, 2);
        QVERIFY(!window.isVisible());
    }

    void settingsChangeNotice() {
        int calls = 0;
        app->SetSettingsChangeHandler([&] { ++calls; });
        // Qt sends this event to the application object when the system locale changes; posting it
        // imitates that without touching the machine's settings.
        QCoreApplication::postEvent(qApp, new QEvent(QEvent::LocaleChange));
        QCoreApplication::processEvents();
        // Exactly one call is expected: a single change must not be reported once for each widget
        // or window.
        QCOMPARE(calls, 1);
        // An error in the handler goes to the box, not out of the loop.
        app->SetSettingsChangeHandler([] { throw std::runtime_error("bad locale"); });
        QCoreApplication::postEvent(qApp, new QEvent(QEvent::LocaleChange));
        QCoreApplication::processEvents();
        QCOMPARE(boxes.shown.size(), std::size_t(1));
        // The error takes the same way as one from a control's handler, including the added full
        // stop.
        QCOMPARE(boxes.shown[0].text, std::string("bad locale."));
    }
};

VANTOREL_QTEST_MAIN(TestPlatform)
#include "tst_platform.moc"
