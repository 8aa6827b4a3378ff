// How the windows sit together on the desktop: About and the message boxes
// are transient for the window they belong to, and minimising one of them
// never leaves a disabled main window waiting on a window nobody sees: a
// box minimised alone is answered, About takes the main window along.
// On the offscreen platform a minimise is what Qt's own Wayland decoration
// does: a window-state request on the native window.

#include "ProgramStart.h"
#include "forms/Convunit.h"
#include "forms/Unit2.h"
#include "platform/desktop/Desktop.h"

#include <QMessageBox>
#include <QWindow>

namespace {

void Minimise(QWidget* w) {
    w->windowHandle()->setWindowStates(Qt::WindowMinimized);
}

// What became of the next modal box.
struct MinimisedBox {
    bool minimised = false;
    QWindow* transientParent = nullptr;
};

// Minimises the next modal box shortly after it shows, noting its transient
// parent first. A box that stays is closed after 3 s, so that a failing test
// does not hang.
void MinimiseNextBox(MinimisedBox& box) {
    QTimer::singleShot(20, [&box] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        box.transientParent = modal->windowHandle()->transientParent();
        box.minimised = true;
        Minimise(modal);
    });
    QTimer::singleShot(3000, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            QTest::keyClick(modal, Qt::Key_Escape);
    });
}

} // namespace

class TestDesktop : public QObject, private testing_support::ProgramStart {
    Q_OBJECT

    // The program's start-up, with its real message boxes.
    void Start() {
        Options options;
        options.separator = [] { return std::string("."); };
        options.realBoxes = true;
        StartProgram(options);
        ShowMainWindow();
    }

    void OpenAbout() {
        Converter->Button3Click();
        QVERIFY(Form2->isVisible());
        QVERIFY(!Converter->isEnabled());
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(Form2));
    }

private slots:
    void cleanup() { StopProgram(); }

    // Only the native windows are linked: a Qt parent would disable About
    // whenever the main window is disabled, which is all the time it shows.
    void aboutIsTransientForTheMainWindow() {
        Start();
        OpenAbout();
        QVERIFY(Form2->windowHandle());
        QCOMPARE(Form2->windowHandle()->transientParent(), Converter->windowHandle());
        QCOMPARE(platform::TransientOwner(Form2), static_cast<QWidget*>(Converter));
        QVERIFY(Form2->parentWidget() == nullptr);
        QVERIFY(Form2->isEnabled() && Form2->Button1->isEnabled());
        QCOMPARE(platform::TransientOwner(Converter), nullptr);
    }

    // Minimised on its own, About takes the main window along: both are
    // minimised, About still shown and in charge, the main window disabled.
    // Restoring the main window (its task-bar entry) brings About back in
    // front and active; its OK then hands the main window back, with the
    // focus where it was. Nothing is dismissed along the way.
    void minimisingAboutAloneTakesTheMainWindowAlong() {
        Start();
        for (int round = 0; round < 3; ++round) { // and it comes back normal
            OpenAbout();
            QVERIFY(!Form2->isMinimized());
            QVERIFY(!(Form2->windowHandle()->windowStates() & Qt::WindowMinimized));
            Minimise(Form2);
            QTRY_VERIFY(Converter->isMinimized());
            QVERIFY(Form2->isVisible());
            QVERIFY(Form2->isMinimized());
            QVERIFY(!Converter->isEnabled());
            // It stays so: nothing hands the main window back meanwhile.
            QTest::qWait(100);
            QVERIFY(Form2->isVisible());
            QVERIFY(!Converter->isEnabled());

            Converter->windowHandle()->setWindowStates(Qt::WindowNoState);
            QTRY_VERIFY(!Form2->isMinimized());
            QVERIFY(!Converter->isMinimized());
            QVERIFY(Form2->isVisible());
            QVERIFY(!Converter->isEnabled());
            QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(Form2));
            QTest::keyClick(Form2->Button1, Qt::Key_Return);
            QVERIFY(!Form2->isVisible());
            QVERIFY(Converter->isEnabled());
            QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(Converter));
            // The focus is where it was when About opened.
            QTRY_COMPARE(QApplication::focusWidget(), Converter->MPGBox);
            // No native window of About is left on screen (on X11 an empty
            // frame that takes every click), now or a moment later.
            QTest::qWait(100);
            QVERIFY(!Form2->isVisible());
            QVERIFY(!Form2->windowHandle()->isVisible());
        }
    }

    // About restored on its own while the main window stays minimised (a
    // window list that shows it): About is in charge, and its OK brings
    // the main window back too, enabled and active.
    void aboutBackAloneHandsBackARestoredMainWindow() {
        Start();
        OpenAbout();
        Minimise(Form2);
        QTRY_VERIFY(Converter->isMinimized());
        Form2->windowHandle()->setWindowStates(Qt::WindowNoState);
        QTRY_VERIFY(!Form2->isMinimized());
        QVERIFY(Converter->isMinimized());
        Form2->Button1Click();
        QVERIFY(!Form2->isVisible());
        QTRY_VERIFY(!Converter->isMinimized());
        QVERIFY(Converter->isEnabled());
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(Converter));
    }

    // Maximise and full-screen requests to About (a window manager's menu,
    // Qt's own decoration on Wayland) are answered with the normal state, and
    // About keeps its size. The main window's maximise is untouched.
    void aboutTurnsDownMaximiseAndFullScreen() {
        Start();
        OpenAbout();
        const QSize laidOut = Form2->size();
        for (const Qt::WindowState state : {Qt::WindowMaximized, Qt::WindowFullScreen}) {
            Form2->windowHandle()->setWindowStates(state);
            // The request lands first (the window may show it for a frame).
            QTest::qWait(300);
            QTRY_VERIFY(!(Form2->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)));
            QTRY_COMPARE(Form2->size(), laidOut);
            QVERIFY(Form2->isVisible());
            QVERIFY(!Converter->isEnabled());
        }
        Form2->Button1Click();
        Converter->windowHandle()->setWindowStates(Qt::WindowMaximized);
        QTRY_VERIFY(Converter->windowState() & Qt::WindowMaximized);
        QTest::qWait(300);
        QVERIFY(Converter->windowState() & Qt::WindowMaximized);
        QVERIFY(Converter->width() > Converter->BuiltLayout().clientSize.width);
    }

    // A compositor that minimises About without telling the program (KWin
    // and sway on Wayland): activating the disabled main window brings
    // About back in front, so the user is not left with a disabled window.
    void activatingTheWaitingMainWindowBringsAboutBack() {
        Start();
        OpenAbout();
        Converter->activateWindow();
        QTest::qWait(200);
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(Form2));
        QVERIFY(Form2->isVisible());
        QVERIFY(!Converter->isEnabled());
        Form2->Button1Click();
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(Converter));
    }

    // A window manager that minimises the main window takes About with it:
    // About stays in charge and comes back with the main window.
    void minimisedWithTheMainWindowAboutStays() {
        Start();
        OpenAbout();
        Minimise(Converter);
        QTRY_VERIFY(Converter->isMinimized());
        Form2->showMinimized();
        QTest::qWait(50);
        QVERIFY(Form2->isVisible());
        QVERIFY(!Converter->isEnabled());

        Converter->showNormal();
        QTRY_VERIFY(!Form2->isMinimized());
        QVERIFY(Form2->isVisible());
        QVERIFY(!Converter->isEnabled());
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(Form2));
        Form2->Button1Click();
        QVERIFY(Converter->isEnabled());
    }

    // The real box: transient for the window that was active, and minimising
    // it answers it, so Show() returns and the main window takes input.
    void minimisingAMessageBoxAnswersIt() {
        Start();
        MinimisedBox box;
        MinimiseNextBox(box);
        QElapsedTimer clock;
        clock.start();
        Converter->MPGBox->setText(QString());
        Converter->Button1Click(); // "Invalid or missing number !"
        QVERIFY(box.minimised);
        QVERIFY2(clock.elapsed() < 2500, "the minimised box was not answered");
        QCOMPARE(box.transientParent, Converter->windowHandle());
        QVERIFY(Converter->isEnabled());
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(Converter));
    }

    // The same for the box of an error that escapes an event handler.
    void minimisingTheUncaughtErrorBoxAnswersIt() {
        Start();
        MinimisedBox box;
        MinimiseNextBox(box);
        QElapsedTimer clock;
        clock.start();
        app->ShowUncaughtError("'x' is not a valid floating point value");
        QVERIFY(box.minimised);
        QVERIFY2(clock.elapsed() < 2500, "the minimised box was not answered");
        QVERIFY(Converter->isEnabled());
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(Converter));
    }
};

VANTOREL_QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
