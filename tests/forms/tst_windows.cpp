// The converter window and the About window, driven with real key and mouse
// events on Qt's offscreen platform. The arithmetic has its own tests in the
// core; these check the wiring: direction, Enter, texts written back, the
// boxes shown for bad input, and the hand-over between the two windows.

#include "ProgramStart.h"
#include "core/NumberText.h"
#include "forms/Convunit.h"
#include "forms/Unit2.h"
#include "platform/Application.h"
#include "platform/Fonts.h"
#include "platform/Scaling.h"

#include <QAccessible>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QTextLayout>
#include <QTimer>
#include <QWindow>
#include <QtMath>
#include <map>
#include <set>
#include <stdexcept>

using testing_support::AnswerNextModal;
using testing_support::ModalSeen;
using testing_support::RecordingBoxes;

namespace {
// The separator is set as a single char: assigning a one-character string
// literal to a std::string trips GCC 12's false -Wrestrict at -O2 and above
// (GCC bug 105329).
std::string separator = ".";

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}
} // namespace

class TestWindows : public QObject, private testing_support::ProgramStart {
    Q_OBJECT

    // Start-up as the program does it, with the executable called MyConv.Exe
    // and the separator the test sets.
    void Start() {
        StartProgram({.executable = QStringLiteral("/x/MyConv.Exe"),
                      .icon = QStringLiteral(":/vantorel/MAINICON.png"),
                      .separator = [] { return separator; }});
        ShowMainWindow();
    }

    static double Ratio() { return Converter->screen()->devicePixelRatio(); }

    // Device pixels per design pixel of the About window: the desktop's
    // scale, which each run of the test names (VANTOREL_TEST_ABOUT_SCALE;
    // 1 where it names none).
    static double AboutFactor() {
        bool ok = false;
        const double f = qEnvironmentVariable("VANTOREL_TEST_ABOUT_SCALE").toDouble(&ok);
        return ok ? f : 1.0;
    }
    static bool WholeFactor() { return AboutFactor() == std::round(AboutFactor()); }
    static QRect Times(const QRect& r, double f) {
        const int left = qRound(r.x() * f);
        const int top = qRound(r.y() * f);
        return QRect(left, top, qRound((r.x() + r.width()) * f) - left,
                     qRound((r.y() + r.height()) * f) - top);
    }

    // Whether `logical` covers `device` on the screen, to within a pixel.
    static bool SameInDevicePixels(const QRect& logical, const QRect& device) {
        const double r = Ratio();
        const QRect got(qRound(logical.x() * r), qRound(logical.y() * r),
                        qRound((logical.x() + logical.width()) * r) - qRound(logical.x() * r),
                        qRound((logical.y() + logical.height()) * r) - qRound(logical.y() * r));
        const bool same = qAbs(got.x() - device.x()) <= 1 && qAbs(got.y() - device.y()) <= 1 &&
                          qAbs(got.width() - device.width()) <= 1 &&
                          qAbs(got.height() - device.height()) <= 1;
        if (!same)
            qWarning() << "device pixels" << got << "expected" << device;
        return same;
    }

    static void Type(QWidget* box, const QString& text) { QTest::keyClicks(box, text); }

    static void ConvertByEnter(QWidget* where) { QTest::keyClick(where, Qt::Key_Return); }

    // Types `text` into the box that has the focus, replacing what is selected.
    void TypeIntoMPG(const QString& text) {
        QCOMPARE(QApplication::focusWidget(), Converter->MPGBox);
        Type(Converter->MPGBox, text);
    }

    // Clears a box and types into it by keyboard.
    static void Retype(platform::TEdit* box, const QString& text) {
        QTest::mouseClick(box, Qt::LeftButton);
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        Type(box, text);
    }

    // A rendering of `w` in device pixels.
    static QImage Render(QWidget* w) {
        return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // Whether a pixel is text ink: black text on the box's white, well darker
    // than the frame's grey.
    static bool Ink(QRgb pixel) { return qGray(pixel) < 110; }

    // The columns of `image` that carry ink, inside the box's frame.
    static QList<int> InkColumns(const QImage& image) {
        QList<int> columns;
        for (int x = 3; x < image.width() - 3; ++x) {
            for (int y = 3; y < image.height() - 3; ++y) {
                if (Ink(image.pixel(x, y))) {
                    columns.append(x);
                    break;
                }
            }
        }
        return columns;
    }

    void OpenAbout() {
        QTest::mouseClick(Converter->Button3, Qt::LeftButton);
        QVERIFY(Form2->isVisible());
        QVERIFY(!Converter->isEnabled());
        // About is transient for the main window, and Qt counts a transient
        // window as active while its parent is: wait for the activation
        // itself.
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(Form2));
    }

private slots:
    void init() {
        separator = '.';
        FromMPG = false;
    }
    void cleanup() {
        StopProgram();
        QVERIFY(Converter == nullptr && Form2 == nullptr);
    }

    // Each form's members find their controls, of their kinds, in its layout.
    void theFormsFindTheirControlsInTheirLayouts() {
        const auto refusal = [](const auto& build) {
            try {
                build();
            } catch (const std::logic_error& e) {
                return QString::fromUtf8(e.what());
            }
            return QString();
        };
        QCOMPARE(refusal([] { TConverter form; }), QString());
        QCOMPARE(refusal([] { TForm2 form; }), QString());
    }

    // --- the converter window ------------------------------------------------

    void startsWithItsDefaults() {
        QVERIFY(!FromMPG);
        Start();
        QVERIFY(FromMPG); // the first activation entered MPGBox
        QCOMPARE(QApplication::focusWidget(), Converter->MPGBox);
        QCOMPARE(Converter->windowTitle(), QStringLiteral("Vantorel"));
        QCOMPARE(Converter->MPGBox->text(), QString());
        QCOMPARE(Converter->Decibelbox->text(), QString());
        QCOMPARE(Converter->pplitre->text(), QStringLiteral("69.9"));
        QCOMPARE(Converter->distance->text(), QStringLiteral("100"));
        QCOMPARE(Converter->Price->text(), QStringLiteral("0"));
        QCOMPARE(Converter->Label1->text(), QStringLiteral("Miles per gallon :"));
        QCOMPARE(Converter->Label4->text(), QStringLiteral("a journey of "));
        QCOMPARE(Converter->Button1->text(), QStringLiteral("Convert"));
        QCOMPARE(Converter->Button3->text(), QStringLiteral("About"));
        QCOMPARE(Converter->DefaultButton(), Converter->Button1);
        QVERIFY(!Form2->isVisible());
        QCOMPARE(app->MainForm(), Converter);
        QCOMPARE(app->Title(), QStringLiteral("Myconv"));
        if (QFile::exists(":/vantorel/MAINICON.png")) {
            // Both windows and the task bar take the application's icon.
            QVERIFY(!QApplication::windowIcon().isNull());
            QVERIFY(QApplication::windowIcon().availableSizes().contains(QSize(32, 32)));
            QCOMPARE(Converter->windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
            // The icon shown is the picture's pixels, whether they came
            // embedded by the build or read from the PNG.
            QImageReader reader(QStringLiteral(":/vantorel/MAINICON.png"), "png");
            const QImage picture =
                reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            // (The pixels, not the images: the PNG's carries a colour space.)
            const QImage shown = QApplication::windowIcon()
                                     .pixmap(QSize(32, 32), 1.0)
                                     .toImage()
                                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QCOMPARE(shown.size(), picture.size());
            for (int y = 0; y < shown.height(); ++y) {
                for (int x = 0; x < shown.width(); ++x)
                    QCOMPARE(shown.pixel(x, y), picture.pixel(x, y));
            }
            QVERIFY(QFile::exists(QStringLiteral(":/vantorel/MAINICON.png.pixels")));
        }
        // Screen readers: boxes are named by their labels, the cost is not.
        QCOMPARE(Converter->MPGBox->accessibleName(), QStringLiteral("Miles per gallon :"));
        QCOMPARE(Converter->distance->accessibleName(), QStringLiteral("a journey of "));
        QVERIFY(Converter->Price->accessibleName().isEmpty());
        // Fixed single border with minimise and maximise.
        const Qt::WindowFlags flags = Converter->windowFlags();
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(flags & Qt::WindowMaximizeButtonHint);
        QVERIFY(flags & Qt::WindowSystemMenuHint);
        // Not resizable by its border, yet maximisable: the laid-out size is
        // the minimum, there is no maximum, and no resize increment (window
        // managers such as KWin and jwm fit a maximised window to whole
        // increments).
        QCOMPARE(Converter->minimumSize(), Converter->size());
        QCOMPARE(Converter->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        QVERIFY(Converter->windowHandle()->sizeIncrement().isEmpty());
    }

    // A size from outside while the window is neither maximised nor full
    // screen (a border drag, a window manager that ignores the minimum) is
    // answered with the laid-out size.
    void aSizeFromOutsideGoesBackToTheLaidOutSize() {
        Start();
        const QSize laidOut = Converter->size();
        for (const QSize given : {laidOut + QSize(150, 120), laidOut + QSize(1, 0)}) {
            Converter->windowHandle()->resize(given);
            QTRY_COMPARE(Converter->size(), given);
            QTRY_COMPARE(Converter->size(), laidOut);
            QCOMPARE(Converter->windowHandle()->size(), laidOut);
        }
    }

    // Maximised (as the launcher may ask, or from the title bar), the window
    // fills the screen's work area with its controls where they were laid
    // out; restored, it has its laid-out size and place again.
    void maximiseFillsTheScreenAndRestores() {
        Start();
        const QSize laidOut = Converter->size();
        const QPoint centred = Converter->pos();
        std::map<QString, QRect> places;
        for (QWidget* w : Converter->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            places[w->objectName()] = w->geometry();
        QVERIFY(places.size() >= 14);

        Converter->showMaximized();
        const QRect area = Converter->screen()->availableGeometry();
        // Offscreen gives a window a frame too: the frame fills the area (to
        // within a logical pixel of rounding at a fractional ratio).
        const auto fills = [&] {
            const QRect frame = Converter->frameGeometry();
            return qAbs(frame.left() - area.left()) <= 1 && qAbs(frame.top() - area.top()) <= 1 &&
                   qAbs(frame.right() - area.right()) <= 1 &&
                   qAbs(frame.bottom() - area.bottom()) <= 1;
        };
        QTRY_VERIFY(fills());
        QVERIFY(Converter->windowState() & Qt::WindowMaximized);
        for (const auto& [name, place] : places)
            QCOMPARE(Converter->findChild<QWidget*>(name)->geometry(), place);
        // Maximised, it keeps the size it was given.
        QTest::qWait(400);
        QVERIFY(fills());

        Converter->showNormal();
        QTRY_COMPARE(Converter->size(), laidOut);
        QCOMPARE(Converter->pos(), centred);
        for (const auto& [name, place] : places)
            QCOMPARE(Converter->findChild<QWidget*>(name)->geometry(), place);
    }

    void layoutIsScaledForTheScreen() {
        Start();
        // Offscreen reports 96 logical dots per inch: the design's 120 ppi
        // layout is scaled by 0.8.
        QCOMPARE(Converter->screen()->logicalDotsPerInch(), 96.0);
        const int h = Converter->LineHeight();
        QCOMPARE(h, 16);
        QCOMPARE(Converter->size(), QSize(210, 231));
        for (const platform::ControlSpec& control : ConverterLayout().controls) {
            auto* w = Converter->findChild<QWidget*>(QString::fromStdString(control.name));
            QVERIFY2(w, control.name.c_str());
            const platform::Rect r = platform::ScaleRect(control.bounds, h, 20);
            QCOMPARE(w->pos(), QPoint(r.left, r.top));
            QCOMPARE(w->font().pixelSize(), platform::MakeFont({"MS Sans Serif", 12}).pixelSize());
            if (control.kind == platform::ControlKind::Edit) {
                QCOMPARE(w->width(), r.width);
                QCOMPARE(w->height(), w->sizeHint().height());
            } else if (control.kind == platform::ControlKind::Button) {
                QCOMPARE(w->size(), QSize(r.width, r.height));
            } else {
                QCOMPARE(w->size(), w->sizeHint()); // labels size to their text
            }
        }
        // No caption runs under the box or label to its right, and all stay
        // inside the window.
        const std::pair<QWidget*, QWidget*> neighbours[] = {
            {Converter->Label1, Converter->MPGBox},  {Converter->Label2, Converter->Decibelbox},
            {Converter->Label3, Converter->pplitre}, {Converter->Label4, Converter->distance},
            {Converter->Label5, Converter->Price},   {Converter->pplitre, Converter->Label7},
            {Converter->distance, Converter->Label6}};
        for (const auto& [left, right] : neighbours)
            QVERIFY2(left->geometry().right() < right->geometry().left(),
                     qPrintable(left->objectName() + " runs into " + right->objectName()));
        for (QWidget* w : Converter->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            QVERIFY2(Converter->rect().contains(w->geometry()), qPrintable(w->objectName()));
    }

    void tabOrder() {
        Start();
        const QList<QWidget*> expected{Converter->Decibelbox, Converter->pplitre,
                                       Converter->distance,   Converter->Button1,
                                       Converter->Button3,    Converter->MPGBox};
        for (QWidget* next : expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }

    void enterConvertsBothWaysAndSettles() {
        Start();
        TypeIntoMPG("30");
        QVERIFY(FromMPG);
        ConvertByEnter(Converter->MPGBox);
        QCOMPARE(Converter->Decibelbox->text(), QStringLiteral("  9.42"));
        QCOMPARE(Converter->Price->text(), Q("£ 10.54"));
        QVERIFY(!FromMPG); // writing Decibelbox fired its change event
        QCOMPARE(QApplication::focusWidget(), Converter->MPGBox);
        QVERIFY(boxes.shown.empty());

        ConvertByEnter(Converter->MPGBox); // back from Decibelbox
        QCOMPARE(Converter->MPGBox->text(), QStringLiteral(" 29.99"));
        QCOMPARE(Converter->Price->text(), Q("£ 10.54"));
        QVERIFY(FromMPG);

        ConvertByEnter(Converter->MPGBox); // same text again: nothing flips
        QCOMPARE(Converter->Decibelbox->text(), QStringLiteral("  9.42"));
        QVERIFY(FromMPG);
        ConvertByEnter(Converter->MPGBox);
        QCOMPARE(Converter->MPGBox->text(), QStringLiteral(" 29.99"));
        QCOMPARE(Converter->Decibelbox->text(), QStringLiteral("  9.42"));
        // The cost label grew to the right with its caption.
        QCOMPARE(Converter->Price->size(), Converter->Price->sizeHint());
        QVERIFY(Converter->Price->width() > Converter->Label7->width());
    }

    void clickingConvertLeavesTheBoxFirst() {
        Start();
        TypeIntoMPG("30");
        ConvertByEnter(Converter->MPGBox);
        QVERIFY(!FromMPG);
        QTest::mouseClick(Converter->Button1, Qt::LeftButton);
        // Leaving MPGBox set the direction back: converted from MPGBox again.
        QVERIFY(FromMPG);
        QCOMPARE(Converter->MPGBox->text(), QStringLiteral("30"));
        QCOMPARE(Converter->Decibelbox->text(), QStringLiteral("  9.42"));
        QCOMPARE(QApplication::focusWidget(), Converter->Button1);
    }

    void tabbingOnFromDecibelboxConvertsFromIt() {
        Start();
        QTest::keyClick(Converter->MPGBox, Qt::Key_Tab);
        Type(Converter->Decibelbox, "8");
        QTest::keyClick(Converter->Decibelbox, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), Converter->pplitre);
        QCOMPARE(Converter->pplitre->selectedText(), QStringLiteral("69.9"));
        QVERIFY(!FromMPG);
        ConvertByEnter(Converter->pplitre);
        QCOMPARE(Converter->MPGBox->text(), QStringLiteral(" 35.31"));
        QCOMPARE(Converter->Price->text(), Q("£  8.95"));
        QCOMPARE(Converter->Decibelbox->text(), QStringLiteral("8")); // the user's text stays
    }

    void modifiedEnterConvertsNothing_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("converts");
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << true;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true;
        QTest::newRow("Shift") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << false;
        QTest::newRow("Ctrl") << int(Qt::Key_Return) << int(Qt::ControlModifier) << false;
        QTest::newRow("Alt") << int(Qt::Key_Return) << int(Qt::AltModifier) << false;
        QTest::newRow("Shift keypad")
            << int(Qt::Key_Enter) << int(Qt::ShiftModifier | Qt::KeypadModifier) << false;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier) << false;
    }
    void modifiedEnterConvertsNothing() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, converts);
        Start();
        TypeIntoMPG("30");
        QTest::keyClick(Converter->MPGBox, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(Converter->Decibelbox->text(), converts ? QStringLiteral("  9.42") : QString());
        QCOMPARE(Converter->Price->text(), converts ? Q("£ 10.54") : QStringLiteral("0"));
        QVERIFY(boxes.shown.empty());
        QVERIFY(Converter->isVisible());
        QVERIFY(!Form2->isVisible());
    }

    void enterOnTheAboutButtonOpensAbout() {
        Start();
        TypeIntoMPG("30");
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), Converter->Button3);
        QTest::keyClick(Converter->Button3, Qt::Key_Return);
        QVERIFY(Form2->isVisible());
        QVERIFY(!Converter->isEnabled());
        QCOMPARE(Converter->Decibelbox->text(), QString()); // no conversion
    }

    void invalidSourceShowsTheDialogOnly_data() {
        QTest::addColumn<QString>("source");
        QTest::newRow("empty") << "";
        QTest::newRow("zero") << "0";
        QTest::newRow("negative") << "-5";
        QTest::newRow("letters") << "abc";
        QTest::newRow("trailing blank") << "30 ";
        QTest::newRow("comma") << "1,5";
    }
    void invalidSourceShowsTheDialogOnly() {
        QFETCH(QString, source);
        Start();
        TypeIntoMPG(source);
        ConvertByEnter(Converter->MPGBox);
        QCOMPARE(boxes.shown.size(), std::size_t(1));
        QCOMPARE(boxes.shown[0].title, std::string("Error"));
        QCOMPARE(boxes.shown[0].text, std::string("Invalid or missing number !"));
        QCOMPARE(Converter->Decibelbox->text(), QString());
        QCOMPARE(Converter->Price->text(), QStringLiteral("0"));
        QVERIFY(FromMPG);
    }

    void leadingBlanksConvert() {
        Start();
        TypeIntoMPG("  30");
        ConvertByEnter(Converter->MPGBox);
        QCOMPARE(Converter->Decibelbox->text(), QStringLiteral("  9.42"));
        QVERIFY(boxes.shown.empty());
    }

    void invalidSourceRealDialog_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter closes it") << int(Qt::Key_Return);
        QTest::newRow("Escape closes it") << int(Qt::Key_Escape);
    }
    void invalidSourceRealDialog() {
        QFETCH(int, key);
        Start();
        app->SetMessageBoxes(nullptr);
        ModalSeen seen;
        AnswerNextModal(seen, Qt::Key(key));
        ConvertByEnter(Converter->MPGBox);
        QVERIFY_ERROR_BOX(seen, QStringLiteral("Error"),
                          QStringLiteral("Invalid or missing number !"));
        QVERIFY(QTest::qWaitForWindowActive(Converter));
        // The window is active again as the box closes, inside the box's own
        // loop; the focus comes back once that loop has returned (a slow
        // machine, or qemu, shows the moment between).
        QTRY_COMPARE(QApplication::focusWidget(), Converter->MPGBox);
        QVERIFY(FromMPG);
        // Still usable: type and convert.
        TypeIntoMPG("40");
        ConvertByEnter(Converter->MPGBox);
        QCOMPARE(Converter->Decibelbox->text(), QStringLiteral("  7.06"));
    }

    void invalidDistanceGoesToTheErrorBox() {
        Start();
        Retype(Converter->distance, "x");
        QTest::mouseClick(Converter->MPGBox, Qt::LeftButton);
        Type(Converter->MPGBox, "30");
        bool disabledWhileShown = false;
        boxes.onShow = [&](const platform::MessageBoxRequest&) {
            disabledWhileShown = !Converter->isEnabled();
        };
        ConvertByEnter(Converter->MPGBox);

        QCOMPARE(boxes.shown.size(), std::size_t(1));
        QCOMPARE(boxes.shown[0].title, std::string("Myconv"));
        QCOMPARE(boxes.shown[0].text, std::string("'x' is not a valid floating point value."));
        QVERIFY(disabledWhileShown);
        // What was written before the error stays; the cost does not change.
        QCOMPARE(Converter->Decibelbox->text(), QStringLiteral("  9.42"));
        QCOMPARE(Converter->Price->text(), QStringLiteral("0"));
        QVERIFY(!FromMPG); // flipped by the write, and not by the box
        // The main window is back, active, with the focus where it was.
        QVERIFY(Converter->isEnabled());
        QVERIFY(QTest::qWaitForWindowActive(Converter));
        QTRY_COMPARE(QApplication::focusWidget(), Converter->MPGBox);
        Type(Converter->MPGBox, "5");
        QCOMPARE(Converter->MPGBox->text(), QStringLiteral("305"));
        QVERIFY(FromMPG);
    }

    void invalidDistanceRealBox() {
        Start();
        app->SetMessageBoxes(nullptr);
        Retype(Converter->distance, "x");
        QTest::mouseClick(Converter->MPGBox, Qt::LeftButton);
        Type(Converter->MPGBox, "30");
        ModalSeen seen;
        AnswerNextModal(seen, Qt::Key_Return, Converter);
        ConvertByEnter(Converter->MPGBox);
        QVERIFY_ERROR_BOX(seen, QStringLiteral("Myconv"),
                          Q("'\u2068x\u2069' is not a valid floating point value."));
        QVERIFY(!seen.mainWindowEnabled);
        QVERIFY(Converter->isEnabled());
        QVERIFY(QTest::qWaitForWindowActive(Converter));
        QTRY_COMPARE(QApplication::focusWidget(), Converter->MPGBox);
        Retype(Converter->distance, "100");
        QTest::mouseClick(Converter->MPGBox, Qt::LeftButton);
        ConvertByEnter(Converter->MPGBox);
        QCOMPARE(Converter->Price->text(), Q("£ 10.54"));
    }

    // One real box serves every "Error" box and uncaught-error box in turn,
    // so that showing boxes does not grow the program: what that box holds
    // (its children: its controls, what links it to its owner) stays the
    // same from one showing to the next. A box wanted while that one shows
    // is made for the occasion and goes with it.
    void oneBoxServesEveryBox() {
        Start();
        app->SetMessageBoxes(nullptr);
        const auto boxesAlive = [] {
            int count = 0;
            for (QWidget* w : QApplication::topLevelWidgets())
                count += qobject_cast<QMessageBox*>(w) ? 1 : 0;
            return count;
        };
        QPointer<QMessageBox> first;
        qsizetype children = -1;
        QStringList texts;
        for (int i = 0; i < 4; ++i) {
            QTimer::singleShot(0, [&, i] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box)
                    return;
                texts << box->windowTitle() + ": " + box->text();
                if (i == 0)
                    first = box;
                if (i == 2) {
                    // A box asked for while this one shows.
                    QTimer::singleShot(0, [&] {
                        auto* inner = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                        if (!inner)
                            return;
                        texts << inner->text() + QString(", boxes: %1").arg(boxesAlive());
                        inner->done(QMessageBox::Ok);
                    });
                    platform::MessageDialog("Error", "inner");
                }
                box->done(QMessageBox::Ok);
            });
            if (i % 2 == 0) {
                Retype(Converter->MPGBox, "a"); // the "Error" box
            } else {
                Retype(Converter->MPGBox, "30");
                Retype(Converter->distance, "x"); // the uncaught-error box
            }
            QTest::mouseClick(Converter->MPGBox, Qt::LeftButton);
            ConvertByEnter(Converter->MPGBox);
            QVERIFY(first);
            QCOMPARE(boxesAlive(), 1);
            if (i == 1)
                children = first->findChildren<QObject*>().size();
            if (i > 1)
                QCOMPARE(first->findChildren<QObject*>().size(), children);
            Retype(Converter->distance, "100");
        }
        QCOMPARE(texts,
                 (QStringList{"Error: Invalid or missing number !",
                              "Myconv: '\u2068x\u2069' is not a valid floating point value.",
                              "Error: Invalid or missing number !", "inner, boxes: 2",
                              "Myconv: '\u2068x\u2069' is not a valid floating point value."}));
    }

    void overflowingSourceChangesNothing() {
        Start();
        TypeIntoMPG("1E39");
        ConvertByEnter(Converter->MPGBox);
        QCOMPARE(boxes.shown.size(), std::size_t(1));
        QCOMPARE(boxes.shown[0].title, std::string("Myconv"));
        QCOMPARE(boxes.shown[0].text, std::string("Floating point overflow."));
        QCOMPARE(Converter->Decibelbox->text(), QString());
        QCOMPARE(Converter->Price->text(), QStringLiteral("0"));
    }

    // A result wider than its box shows its first characters and is cut on
    // the right: what is drawn is checked, not only the caret.
    void writtenResultShowsItsStart_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("written");
        QTest::newRow("0.001 mpg") << "0.001"
                                   << "282500.00";
        QTest::newRow("1E-35 mpg") << "1E-35"
                                   << " 2.8E+0037";
    }
    void writtenResultShowsItsStart() {
        QFETCH(QString, source);
        QFETCH(QString, written);
        Start();
        TypeIntoMPG(source);
        ConvertByEnter(Converter->MPGBox);
        platform::TEdit* box = Converter->Decibelbox;
        QCOMPARE(box->text(), written);
        // Wider than the room inside the frame and margins.
        QVERIFY(box->fontMetrics().horizontalAdvance(written) > box->width() - 8);
        const QImage shown = Render(box);

        // The same box holding only the first two characters, which fit and
        // so stand where an unscrolled box starts its text.
        platform::TEdit twin(Converter);
        twin.setFont(box->font());
        twin.setPalette(box->palette());
        twin.setFocusPolicy(Qt::NoFocus);
        twin.setGeometry(box->geometry());
        twin.setText(written.left(2));
        twin.show();
        const QImage start = Render(&twin);
        QCOMPARE(start.size(), shown.size());
        const QList<int> startInk = InkColumns(start);
        QVERIFY(!startInk.isEmpty());
        // The first two glyphs are drawn at the same pixels in both (the last
        // column may meet the third glyph).
        for (int x = startInk.first(); x < startInk.last(); ++x) {
            for (int y = 3; y < shown.height() - 3; ++y) {
                QVERIFY2(Ink(shown.pixel(x, y)) == Ink(start.pixel(x, y)),
                         qPrintable(QString("pixel %1,%2 of %3").arg(x).arg(y).arg(written)));
            }
        }
        // And the text runs on to the right edge of the box, where it is cut.
        const QList<int> shownInk = InkColumns(shown);
        QVERIFY2(
            shownInk.last() >= shown.width() - 3 - qCeil(3 * Ratio()),
            qPrintable(QString("ink ends at %1 of %2").arg(shownInk.last()).arg(shown.width())));
        QCOMPARE(box->cursorPosition(), 0);
    }

    // A megabyte pasted into a box: the box keeps it all, and the message
    // names it shortened to its start and end.
    void hugeTextIsShortenedInTheErrorBox_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("unit");
        QTest::newRow("digits in the price") << "pplitre"
                                             << "1";
        QTest::newRow("letters in the distance") << "distance"
                                                 << "x";
        QTest::newRow("pound signs in the price") << "pplitre" << Q("£");
    }
    void hugeTextIsShortenedInTheErrorBox() {
        QFETCH(QString, control);
        QFETCH(QString, unit);
        Start();
        TypeIntoMPG("30");
        auto* target = Converter->findChild<platform::TEdit*>(control);
        QVERIFY(target);
        const std::string u = unit.toStdString();
        std::string huge;
        while (huge.size() < (1u << 20))
            huge += u;
        target->WriteText(huge);
        ConvertByEnter(Converter->MPGBox);

        QCOMPARE(boxes.shown.size(), std::size_t(1));
        QCOMPARE(boxes.shown[0].title, std::string("Myconv"));
        std::string head, tail;
        for (int i = 0; i < 50; ++i)
            head += u;
        for (int i = 0; i < 49; ++i)
            tail += u;
        QCOMPARE(boxes.shown[0].text,
                 "'" + head + "\u2026" + tail + "' is not a valid floating point value.");
        QCOMPARE(target->Utf8Text(), huge);
        QCOMPARE(Converter->Decibelbox->text(), QStringLiteral("  9.42"));
        QCOMPARE(Converter->Price->text(), QStringLiteral("0"));
    }

    // The sentence of the uncaught-error box reads left to right whatever
    // the user's text holds: an unclosed right-to-left override, or
    // right-to-left letters that would make the whole message a
    // right-to-left paragraph. The box shows that text between isolates; a
    // screen reader is given the message as it stands.
    void quotedTextKeepsTheSentenceLeftToRight_data() {
        QTest::addColumn<QString>("distance");
        QTest::newRow("override U+202E then 100") << QString::fromUtf8("\u202E100");
        QTest::newRow("Hebrew") << QString::fromUtf8("מאה");
        QTest::newRow("Arabic with digits") << QString::fromUtf8("مئة 100");
    }
    void quotedTextKeepsTheSentenceLeftToRight() {
        QFETCH(QString, distance);
        Start();
        app->SetMessageBoxes(nullptr);
        Converter->distance->setText(distance);
        QTest::mouseClick(Converter->MPGBox, Qt::LeftButton);
        Type(Converter->MPGBox, "30");
        QString shown, spoken;
        QFont font;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
                shown = label->text();
                font = label->font();
            }
            if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(box))
                spoken = iface->text(QAccessible::Value);
            box->done(QMessageBox::Ok);
        });
        ConvertByEnter(Converter->MPGBox);

        // Laid out as Qt lays out the label (the direction from the text):
        // the opening quote at the left, then the user's text, then the
        // sentence in its own order.
        QTextLayout layout(shown, font);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(100000);
        layout.endLayout();
        const int opening = 0;
        const int is = int(shown.indexOf(QStringLiteral(" is ")));
        const int value = int(shown.indexOf(QStringLiteral("value")));
        const qreal xOpening = line.cursorToX(opening);
        const qreal xIs = line.cursorToX(is);
        const qreal xValue = line.cursorToX(value);
        QVERIFY2(xOpening < xIs && xIs < xValue,
                 qPrintable(QString("quote at %1, \" is\" at %2, \"value\" at %3")
                                .arg(xOpening)
                                .arg(xIs)
                                .arg(xValue)));
        // The user's text stays between the quotes.
        const int first = shown.at(1) == QChar(0x2068) ? 2 : 1;
        for (int i = first; i < first + distance.size(); ++i) {
            const qreal x = line.cursorToX(i);
            QVERIFY2(x > xOpening && x <= xIs,
                     qPrintable(QString("character %1 at %2").arg(i).arg(x)));
        }
        // With isolates round the user's text; said without them.
        const QString sentence = QStringLiteral("' is not a valid floating point value.");
        QCOMPARE(shown, QStringLiteral("'") + QChar(0x2068) + distance + QChar(0x2069) + sentence);
        QCOMPARE(spoken, "'" + distance + sentence);
    }

    // The real box for a megabyte price carries the shortened text and fits
    // on the screen with room to spare.
    void hugeTextRealBoxFitsTheScreen() {
        Start();
        app->SetMessageBoxes(nullptr);
        TypeIntoMPG("30");
        Converter->pplitre->WriteText(std::string(1 << 20, '1'));
        ModalSeen seen;
        AnswerNextModal(seen, Qt::Key_Return, Converter);
        ConvertByEnter(Converter->MPGBox);
        QVERIFY_ERROR_BOX(seen, QStringLiteral("Myconv"),
                          QStringLiteral("'") + QChar(0x2068) + QString(50, QLatin1Char('1')) +
                              Q("…") + QString(49, QLatin1Char('1')) + QChar(0x2069) +
                              "' is not a valid floating point value.");
        const QRect screen = Converter->screen()->availableGeometry();
        QVERIFY2(seen.geometry.width() <= screen.width() * 3 / 4,
                 qPrintable(QString("box %1 px wide on a screen of %2")
                                .arg(seen.geometry.width())
                                .arg(screen.width())));
        QVERIFY(screen.contains(seen.geometry));
        QVERIFY(QTest::qWaitForWindowActive(Converter));
    }

    // A click in MPGBox soon after another one is a double click to Qt; it
    // is still a click, and sets the direction.
    void secondClickOfADoubleClickSetsTheDirection() {
        Start();
        Retype(Converter->Decibelbox, "5");
        Retype(Converter->MPGBox, "40");
        const QPoint end(Converter->MPGBox->width() - 4, Converter->MPGBox->height() / 2);
        QTest::mouseClick(Converter->MPGBox, Qt::LeftButton, {}, end);
        Type(Converter->MPGBox, "0");
        ConvertByEnter(Converter->MPGBox);
        QCOMPARE(Converter->Decibelbox->text(), QStringLiteral("  0.71"));
        QVERIFY(!FromMPG); // the write flipped it
        // The next click, within the double-click interval, reaches the box
        // as a double click and then a release.
        QTest::mouseDClick(Converter->MPGBox, Qt::LeftButton, {}, end);
        QTest::mouseRelease(Converter->MPGBox, Qt::LeftButton, {}, end);
        QVERIFY(FromMPG);
        ConvertByEnter(Converter->MPGBox);
        QCOMPARE(Converter->MPGBox->text(), QStringLiteral("400"));
        QCOMPARE(Converter->Decibelbox->text(), QStringLiteral("  0.71"));
    }

    void defaultPriceFollowsTheSeparator() {
        separator = ',';
        Start();
        QCOMPARE(Converter->pplitre->text(), QStringLiteral("69,9"));
        // The program accepts its own default price: from litres (the litres
        // text is the user's own, read with the separator) it prices the trip.
        QTest::keyClick(Converter->MPGBox, Qt::Key_Tab);
        Type(Converter->Decibelbox, "8");
        ConvertByEnter(Converter->Decibelbox);
        QVERIFY(boxes.shown.empty());
        QCOMPARE(Converter->MPGBox->text(), QStringLiteral(" 35.31"));
        QCOMPARE(Converter->Price->text(), Q("£  8.95"));
    }

    // --- the About window ----------------------------------------------------

    void aboutWindowSettings() {
        Start();
        QCOMPARE(Form2->windowTitle(), QStringLiteral("About"));
        // Never rescaled for the screen's density, but scaled with the
        // desktop: each design pixel takes the desktop's scale in device
        // pixels.
        const double f = AboutFactor();
        QVERIFY(SameInDevicePixels(QRect(QPoint(0, 0), Form2->size()),
                                   Times(QRect(0, 0, 225, 328), f)));
        QCOMPARE(Form2->minimumSize(), Form2->maximumSize());
        QCOMPARE(Form2->windowType(), Qt::Tool);
        QVERIFY(!(Form2->windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(Form2->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(Form2->windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(!Form2->testAttribute(Qt::WA_QuitOnClose));
        QVERIFY(SameInDevicePixels(Form2->Button1->geometry(), Times(QRect(72, 292, 89, 25), f)));
        QVERIFY(SameInDevicePixels(Form2->Label2->geometry(), Times(QRect(16, 140, 195, 112), f)));
        QVERIFY(SameInDevicePixels(Form2->Label1->geometry(), Times(QRect(96, 260, 120, 16), f)));
        QVERIFY(SameInDevicePixels(Form2->Image1->geometry(), Times(QRect(16, 8, 201, 129), f)));
        QCOMPARE(Form2->Button1->font().pixelSize(),
                 platform::MakeFont(Form2->BuiltLayout().font).pixelSize());
        // Its text in device pixels: the font the design's 11 px gives on
        // this machine, times the factor.
        const int text = platform::MakeFont({"MS Sans Serif", 11}).pixelSize();
        QVERIFY(qAbs(Form2->Label2->font().pixelSize() * Ratio() - text * f) <= 1);
        if (WholeFactor() && Ratio() == std::round(Ratio())) {
            // A whole ratio: exact to the pixel, fonts included.
            QCOMPARE(Form2->size() * Ratio(), QSize(225, 328) * f);
            QCOMPARE(Form2->Label2->font().pixelSize() * Ratio(), 1.0 * text * f);
            QCOMPARE(Form2->Button1->font().pixelSize() * Ratio(), 1.0 * text * f);
        }
        QCOMPARE(Form2->Button1->text(), QStringLiteral("OK"));
        QVERIFY(Form2->Label2->wordWrap());
        QVERIFY(!Form2->Label2->autoFillBackground()); // transparent
        QCOMPARE(Form2->Label2->palette().color(QPalette::WindowText), QColor(Qt::black));
        // Only OK takes the focus.
        QCOMPARE(Form2->Button1->focusPolicy(), Qt::StrongFocus);
        for (QWidget* w :
             {static_cast<QWidget*>(Form2->Label1), static_cast<QWidget*>(Form2->Label2),
              static_cast<QWidget*>(Form2->Image1)})
            QCOMPARE(w->focusPolicy(), Qt::NoFocus);
    }

    void dedicationAndCreditFitTheirAreas() {
        Start();
        for (platform::TLabel* label : {Form2->Label2, Form2->Label1}) {
            const QFont font = label->font();
            const QString family = QFontInfo(font).family();
            QVERIFY2(family == "Liberation Sans" || family == "DejaVu Sans", qPrintable(family));
            QCOMPARE(QFontInfo(font).pixelSize(),
                     platform::MakeFont(Form2->BuiltLayout().font).pixelSize());
            const QFontMetrics metrics(font);
            const int flags =
                Qt::AlignLeft | Qt::AlignTop | (label->wordWrap() ? int(Qt::TextWordWrap) : 0);
            const QRect needed =
                metrics.boundingRect(QRect(QPoint(0, 0), label->size()), flags, label->text());
            QVERIFY2(needed.width() <= label->width() && needed.height() <= label->height(),
                     qPrintable(QString("%1 needs %2x%3, has %4x%5")
                                    .arg(label->objectName())
                                    .arg(needed.width())
                                    .arg(needed.height())
                                    .arg(label->width())
                                    .arg(label->height())));
            QVERIFY(label->text().size() > 10);
        }
        // The same with DejaVu Sans, the wider fallback, in case a machine
        // lacks Liberation Sans.
        QFont dejavu(QStringLiteral("DejaVu Sans"));
        dejavu.setPixelSize(Form2->Label2->font().pixelSize());
        const QFontMetrics wide(dejavu);
        QVERIFY(wide.boundingRect(QRect(QPoint(0, 0), Form2->Label2->size()), Qt::TextWordWrap,
                                  Form2->Label2->text())
                    .height() <= Form2->Label2->height());
        QVERIFY(wide.horizontalAdvance(Form2->Label1->text()) <= Form2->Label1->width());
    }

    void pictureIsDrawnUnscaledFromTheTopLeft() {
        Start();
        // At a whole scale each picture pixel is repeated, from the picture
        // drawn at twice the size where the scale is even; between whole
        // scales it is resampled smoothly from the doubled one.
        const double f = AboutFactor();
        const bool whole = WholeFactor();
        const int drawn = !whole || qRound(f) % 2 == 0 ? 2 : 1;
        const QPixmap picture(drawn == 2 ? QStringLiteral(":/vantorel/about@2x.png")
                                         : QStringLiteral(":/vantorel/about.png"));
        if (picture.isNull())
            QSKIP("the About picture is not built into this test");
        QCOMPARE(picture.size(), QSize(200, 139) * drawn);
        QVERIFY(Form2->Image1->pixmap().isNull()); // not loaded before it is needed
        Form2->show();
        QVERIFY(!Form2->Image1->pixmap().isNull());
        QVERIFY(QTest::qWaitForWindowExposed(Form2));
        // grab() renders at the screen's ratio: one image pixel per device pixel.
        const QImage shown = Form2->Image1->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect area = Times(QRect(16, 8, 201, 129), f);
        QVERIFY2(qAbs(shown.width() - area.width()) <= 1 &&
                     qAbs(shown.height() - area.height()) <= 1,
                 qPrintable(QString("%1x%2").arg(shown.width()).arg(shown.height())));
        QImage source = picture.toImage().convertToFormat(QImage::Format_RGB32);
        if (whole) {
            // Unscaled from the top left: each picture pixel covers f / drawn
            // device pixels across and down, and rows below the area are cut off.
            const int k = qRound(f) / drawn;
            for (const QPoint p : {QPoint(0, 0), QPoint(199, 0), QPoint(0, 127), QPoint(199, 127),
                                   QPoint(100, 64), QPoint(37, 101)}) {
                const QPoint at = p * drawn;
                for (const QPoint d : {QPoint(0, 0), QPoint(k - 1, k - 1)})
                    QCOMPARE(shown.pixel(at * k + d), source.pixel(at));
            }
        } else {
            // Smoothly: the doubled picture resampled to its design size
            // times the scale, from the top left.
            const QImage resampled = source.scaled(qRound(200 * f), qRound(139 * f),
                                                   Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            int same = 0;
            int compared = 0;
            for (int y = 0; y < std::min(shown.height(), resampled.height()); y += 7)
                for (int x = 0; x < std::min(shown.width(), resampled.width()); x += 7, ++compared)
                    same += shown.pixel(x, y) == resampled.pixel(x, y);
            QVERIFY2(same == compared, qPrintable(QString("%1 of %2").arg(same).arg(compared)));
        }
        Form2->Button1Click();
    }

    // The focus line round the OK button's caption never touches it: the
    // pixels the focus adds keep at least one pixel away from the caption's.
    void okCaptionClearOfItsFocusLine() {
        Start();
        OpenAbout();
        QVERIFY(QTest::qWaitForWindowExposed(Form2));
        QPushButton* ok = Form2->Button1;
        QTRY_VERIFY(ok->hasFocus());
        const auto shot = [ok] {
            return ok->grab().toImage().convertToFormat(QImage::Format_RGB32);
        };
        const QImage focused = shot();
        ok->clearFocus();
        const QImage plain = shot();
        ok->setText(QString());
        const QImage empty = shot();
        ok->setText(QStringLiteral("OK"));
        QCOMPARE(focused.size(), plain.size());
        QImage caption(plain.size(), QImage::Format_Mono);
        caption.fill(0);
        int inked = 0;
        int line = 0;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x)
                if (plain.pixel(x, y) != empty.pixel(x, y)) {
                    caption.setPixel(x, y, 1);
                    ++inked;
                }
        QVERIFY(inked > 0);
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x) {
                if (focused.pixel(x, y) == plain.pixel(x, y))
                    continue;
                ++line;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const QPoint p(x + dx, y + dy);
                        QVERIFY2(!caption.rect().contains(p) || !caption.pixelIndex(p),
                                 qPrintable(QString("focus line at %1,%2 touches the caption "
                                                    "(button %3x%4)")
                                                .arg(x)
                                                .arg(y)
                                                .arg(plain.width())
                                                .arg(plain.height())));
                    }
            }
        QVERIFY(line > 0); // the focus shows
        Form2->Button1Click();
    }

    void aboutDisablesTheMainWindow() {
        Start();
        TypeIntoMPG("30");
        OpenAbout();
        QCOMPARE(QApplication::focusWidget(), Form2->Button1);
        // The main window takes neither clicks nor keys.
        QTest::mouseClick(Converter->Button1, Qt::LeftButton);
        QTest::mouseClick(Converter->Button3, Qt::LeftButton);
        QTest::keyClicks(Converter->MPGBox, "5");
        QTest::keyClick(Converter, Qt::Key_Return);
        QCOMPARE(Converter->MPGBox->text(), QStringLiteral("30"));
        QCOMPARE(Converter->Decibelbox->text(), QString());
        QVERIFY(Form2->isVisible());
        QVERIFY(boxes.shown.empty());
        // Escape does nothing in About.
        QTest::keyClick(Form2->Button1, Qt::Key_Escape);
        QVERIFY(Form2->isVisible());
        QVERIFY(!Converter->isEnabled());
    }

    // Dismissed by a click on the dedication, opened again at once and
    // clicked again: that click comes as a double click, and dismisses it too.
    void dedicationCountsTheSecondClickOfADoubleClick() {
        Start();
        OpenAbout();
        const QPoint at(10, 10);
        QTest::mousePress(Form2->Label2, Qt::LeftButton, {}, at);
        QTest::mouseRelease(Form2->Label2, Qt::LeftButton, {}, at);
        QVERIFY(!Form2->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(Converter));
        QTest::keyClick(Converter->Button3, Qt::Key_Return);
        QVERIFY(Form2->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(Form2));
        QTest::mouseDClick(Form2->Label2, Qt::LeftButton, {}, at);
        QTest::mouseRelease(Form2->Label2, Qt::LeftButton, {}, at);
        QVERIFY(!Form2->isVisible());
        QVERIFY(Converter->isEnabled());
    }

    void dismissingAboutReturnsToTheMainWindow_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("OK clicked") << "ok";
        QTest::newRow("Enter on OK") << "enter";
        QTest::newRow("Space on OK") << "space";
        QTest::newRow("dedication clicked") << "dedication";
        QTest::newRow("close button") << "close";
    }
    void dismissingAboutReturnsToTheMainWindow() {
        QFETCH(QString, how);
        Start();
        TypeIntoMPG("30");
        ConvertByEnter(Converter->MPGBox);
        for (int round = 0; round < 2; ++round) { // any number of times
            OpenAbout();
            const bool direction = FromMPG;
            const QString mpg = Converter->MPGBox->text();
            const QString litres = Converter->Decibelbox->text();
            const QString cost = Converter->Price->text();

            if (how == "ok")
                QTest::mouseClick(Form2->Button1, Qt::LeftButton);
            else if (how == "enter")
                QTest::keyClick(Form2->Button1, Qt::Key_Return);
            else if (how == "space")
                QTest::keyClick(Form2->Button1, Qt::Key_Space);
            else if (how == "dedication")
                QTest::mouseClick(Form2->Label2, Qt::LeftButton);
            else
                QVERIFY(!Form2->close()); // refused: the window only hides

            QVERIFY(!Form2->isVisible());
            QVERIFY(Converter->isEnabled());
            QVERIFY(Converter->isVisible());
            QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(Converter));
            QCOMPARE(QApplication::focusWidget(), Converter->Button3);
            QCOMPARE(FromMPG, direction);
            QCOMPARE(Converter->MPGBox->text(), mpg);
            QCOMPARE(Converter->Decibelbox->text(), litres);
            QCOMPARE(Converter->Price->text(), cost);
        }
        // And the main window works as before.
        QTest::keyClick(Converter->Button3, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), Converter->MPGBox);
        QVERIFY(FromMPG);
    }
};

VANTOREL_QTEST_MAIN(TestWindows)
#include "tst_windows.moc"
