// The application shell: what the program says without a display, the
// launcher's show requests, the settings-change notice and the end of
// the program when the main window closes.

#include "QtTestSupport.h"
#include "app/Shell.h"
#include "core/NumberText.h"
#include "forms/Convunit.h"
#include "forms/Unit2.h"
#include "platform/Locale.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdlib>

using platform::ShowRequest;
using platform::TApplication;
using testing_support::RecordingBoxes;

namespace {

void SetOrUnset(const char* name, const QString& value) {
    if (value.isNull())
        unsetenv(name);
    else
        setenv(name, value.toUtf8().constData(), 1);
}

const QString unset; // a null QString: the variable is not set

} // namespace

class TestShell : public QObject {
    Q_OBJECT

    std::unique_ptr<TApplication> app;
    RecordingBoxes boxes;

    void Start() {
        vantorel::SetDecimalSeparatorSource(&platform::ApplyUserLocale);
        vantorel::LoadNumberSettings();
        app = std::make_unique<TApplication>(QString(), QStringLiteral("/usr/bin/vantorel"));
        app->SetMessageBoxes(&boxes);
        shell::CreateWindows(*app);
    }

private slots:
    void init() {
        FromMPG = false;
        boxes = RecordingBoxes();
        SetOrUnset("LC_ALL", "en_GB.UTF-8");
        SetOrUnset("LC_NUMERIC", unset);
        SetOrUnset("LANG", unset);
    }
    void cleanup() {
        app.reset();
        vantorel::SetDecimalSeparatorSource(nullptr);
        vantorel::LoadNumberSettings();
        QLocale::setDefault(QLocale::c());
    }

    // The program itself, in environments where no platform can open: its
    // own message and status 2, not Qt's abort.
    void withoutADisplayTheProgramSaysSoAndStops_data() {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("wayland");
        QTest::addColumn<QString>("said");
        QTest::newRow("nothing set") << unset << unset << "DISPLAY is not set";
        QTest::newRow("DISPLAY=:97, no server there")
            << ":97" << unset << "DISPLAY=:97: no X server answers";
        QTest::newRow("WAYLAND_DISPLAY with no compositor") << unset << "vantorel-nothing-here"
                                                            << "no Wayland compositor listens";
    }
    void withoutADisplayTheProgramSaysSoAndStops() {
        QFETCH(QString, display);
        QFETCH(QString, wayland);
        QFETCH(QString, said);
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM",
                                 "XDG_SESSION_TYPE"})
            env.remove(name);
        if (!display.isNull())
            env.insert("DISPLAY", display);
        if (!wayland.isNull())
            env.insert("WAYLAND_DISPLAY", wayland);
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        program.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        program.start(QStringLiteral(VANTOREL_EXECUTABLE), {});
        QVERIFY(program.waitForFinished(10000));
        QVERIFY(clock.elapsed() < 10000);
        const QString message = QString::fromUtf8(program.readAllStandardError());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() == 2, qPrintable(message));
        QVERIFY2(message.startsWith("vantorel: there is no display to show the window on:"),
                 qPrintable(message));
        QVERIFY2(message.contains(said), qPrintable(message));
        QVERIFY2(!message.contains("Qt platform plugin"), qPrintable(message));
    }

    // An X server that ends when its last client leaves (Xvfb -terminate;
    // X servers started on demand behave alike): the display check must not
    // be that last client before Qt connects.
    void anXServerThatEndsWithItsLastClientStillGetsTheWindow() {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        QVERIFY2(!xvfb.isEmpty(), "Xvfb is needed (scripts/deps/test.txt)");
        QProcess server;
        server.start(xvfb, {"-displayfd", "1", "-terminate", "-nolisten", "tcp", "-screen", "0",
                            "640x480x24"});
        QVERIFY(server.waitForStarted(5000));
        QByteArray number;
        QTRY_VERIFY_WITH_TIMEOUT((number += server.readAllStandardOutput()).endsWith('\n'), 10000);
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name :
             {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
            env.remove(name);
        env.insert("DISPLAY", ":" + QString::fromLatin1(number.trimmed()));
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(VANTOREL_EXECUTABLE), {});
        QVERIFY(program.waitForStarted(5000));
        const bool ended = program.waitForFinished(2000);
        const QString said = QString::fromUtf8(program.readAllStandardError());
        if (!ended) {
            program.terminate();
            if (!program.waitForFinished(5000))
                program.kill();
        }
        if (!server.waitForFinished(5000))
            server.kill();
        QVERIFY2(!ended, qPrintable("the program ended (" + QString::number(program.exitCode()) +
                                    "): " + said));
    }

    void theProgramStartsAndRuns() {
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(VANTOREL_EXECUTABLE), {});
        QVERIFY(program.waitForStarted(5000));
        QVERIFY(!program.waitForFinished(1500)); // still running its loop
        program.terminate();
        QVERIFY(program.waitForFinished(5000));
    }

    void launcherGivesNoShowRequestOnLinux() {
        QVERIFY(platform::LauncherShowRequest() == ShowRequest::Normal);
    }

    void showNormal() {
        Start();
        shell::ShowMainWindow(*Converter, ShowRequest::Normal);
        QVERIFY(QTest::qWaitForWindowActive(Converter));
        QVERIFY(!Converter->isMaximized() && !Converter->isMinimized());
        QVERIFY(FromMPG);
        QVERIFY(!Form2->isVisible());
    }

    void showMaximized() {
        Start();
        shell::ShowMainWindow(*Converter, ShowRequest::Maximized);
        QVERIFY(QTest::qWaitForWindowActive(Converter));
        QVERIFY(Converter->isMaximized());
        QVERIFY(FromMPG);
        QCOMPARE(QApplication::focusWidget(), Converter->MPGBox);
        // It fills the work area, and restoring gives the laid-out size at
        // the centre of the screen.
        const QRect area = Converter->screen()->availableGeometry();
        QTRY_VERIFY(Converter->frameGeometry().width() >= area.width() - 1 &&
                    Converter->frameGeometry().height() >= area.height() - 1);
        Converter->showNormal();
        QTRY_COMPARE(Converter->size(), Converter->minimumSize());
        QTRY_VERIFY(qAbs(Converter->geometry().center().x() - area.center().x()) <= 1 &&
                    qAbs(Converter->geometry().center().y() - area.center().y()) <= 1);
    }

    void showMinimizedWithoutActivation() {
        Start();
        shell::ShowMainWindow(*Converter, ShowRequest::MinimizedNoActivate);
        QVERIFY(Converter->isMinimized());
        QTest::qWait(100);
        // No first activation yet: the focus has not entered MPGBox.
        QVERIFY(!FromMPG);

        // The user restores the task-bar entry.
        Converter->showNormal();
        Converter->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Converter));
        QVERIFY(!Converter->isMinimized());
        QVERIFY(FromMPG);
        QCOMPARE(QApplication::focusWidget(), Converter->MPGBox);
        const QRect area = Converter->screen()->availableGeometry();
        QVERIFY(qAbs(Converter->geometry().center().x() - area.center().x()) <= 1);
        QVERIFY(qAbs(Converter->geometry().center().y() - area.center().y()) <= 1);
    }

    void separatorChangeTakesEffectWithoutRestart() {
        Start();
        QCOMPARE(vantorel::DecimalSeparator(), std::string("."));
        shell::ShowMainWindow(*Converter, ShowRequest::Normal);
        QVERIFY(QTest::qWaitForWindowActive(Converter));
        QTest::keyClicks(Converter->MPGBox, "30");
        QTest::keyClick(Converter->MPGBox, Qt::Key_Return);
        QCOMPARE(Converter->Price->text(), QString::fromUtf8("£ 10.54"));

        // The user switches to a German locale; the program is told.
        SetOrUnset("LC_ALL", "de_DE.UTF-8");
        QCoreApplication::postEvent(qApp, new QEvent(QEvent::LocaleChange));
        QCoreApplication::processEvents();
        QCOMPARE(vantorel::DecimalSeparator(), std::string(","));
        QCOMPARE(Converter->pplitre->text(), QStringLiteral("69.9")); // the text stays
        QCOMPARE(app->Title(), QStringLiteral("vantorel"));

        QTest::mouseClick(Converter->MPGBox, Qt::LeftButton);
        QTest::keyClick(Converter->MPGBox, Qt::Key_Return);
        QCOMPARE(boxes.shown.size(), std::size_t(1));
        QCOMPARE(boxes.shown[0].text, std::string("'69.9' is not a valid floating point value."));
    }

    void closingTheMainWindowEndsTheProgram() {
        Start();
        shell::ShowMainWindow(*Converter, ShowRequest::Normal);
        QVERIFY(QTest::qWaitForWindowActive(Converter));
        QStringList steps;
        QTimer::singleShot(50, [&] {
            Converter->Button3Click();
            steps << "about shown";
        });
        QTimer::singleShot(150, [&] {
            Form2->close(); // dismisses About; the program goes on
            steps << QString("about closed, main %1")
                         .arg(Converter->isEnabled() ? "enabled" : "disabled");
        });
        QTimer::singleShot(250, [&] {
            Converter->Button3Click(); // About open again while the main window closes
            steps << "about shown";
        });
        QTimer::singleShot(350, [&] {
            // What the window manager's close button does to the main window.
            QCloseEvent close;
            QCoreApplication::sendEvent(Converter, &close);
            steps << "main closed";
        });
        QTimer::singleShot(5000, [&] {
            steps << "timed out";
            QCoreApplication::exit(1);
        });
        const int code = app->Run();
        QCoreApplication::removePostedEvents(qApp, QEvent::Quit);
        QCOMPARE(code, 0);
        QCOMPARE(steps, (QStringList{"about shown", "about closed, main enabled", "about shown",
                                     "main closed"}));
        app.reset(); // both windows go with the application object
        QVERIFY(Converter == nullptr);
        QVERIFY(Form2 == nullptr);
    }
};

VANTOREL_QTEST_MAIN(TestShell)
#include "tst_shell.moc"
