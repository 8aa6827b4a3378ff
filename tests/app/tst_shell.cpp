// The application shell: what the program says without a display, the
// launcher's show requests, the settings-change notice and the end of
// the program when the main window closes.

#include "ProgramStart.h"
#include "app/Shell.h"
#include "core/NumberText.h"
#include "forms/Convunit.h"
#include "forms/Unit2.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>

using platform::ShowRequest;
using testing_support::RecordingBoxes;

namespace {

// Starts Xvfb on a display it picks itself, with `extra` arguments; returns
// the display's name (":N"), or an empty string when it did not start.
QString StartXvfb(QProcess& server, const QStringList& extra) {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        qWarning("Xvfb is needed (scripts/deps/test.txt)");
        return {};
    }
    server.start(xvfb,
                 QStringList{"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24"} +
                     extra);
    if (!server.waitForStarted(5000))
        return {};
    QByteArray number;
    QElapsedTimer clock;
    clock.start();
    while (!number.endsWith('\n') && clock.elapsed() < 10000) {
        server.waitForReadyRead(100);
        number += server.readAllStandardOutput();
    }
    return number.endsWith('\n') ? ":" + QString::fromLatin1(number.trimmed()) : QString();
}

void Stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished(5000);
}

// Through Qt's own functions, which take the lock Qt's readers take: Qt
// Test's watchdog thread reads the environment as each test function starts.
void SetOrUnset(const char* name, const QString& value) {
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value.toUtf8());
}

const QString unset; // a null QString: the variable is not set

// Starts the program with no platform chosen, the display variables as
// given (null: not set) and its own runtime folder.
void StartProgramOn(QProcess& program, const QString& runtimeDir, const QString& display,
                    const QString& wayland) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        env.remove(name);
    if (!display.isNull())
        env.insert("DISPLAY", display);
    if (!wayland.isNull())
        env.insert("WAYLAND_DISPLAY", wayland);
    env.insert("XDG_RUNTIME_DIR", runtimeDir);
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(VANTOREL_EXECUTABLE), {});
}

} // namespace

class TestShell : public QObject, private testing_support::ProgramStart {
    Q_OBJECT

    void Start() { StartProgram({}); }

private slots:
    void init() {
        FromMPG = false;
        boxes = RecordingBoxes();
        SetOrUnset("LC_ALL", "en_GB.UTF-8");
        SetOrUnset("LC_NUMERIC", unset);
        SetOrUnset("LANG", unset);
    }
    void cleanup() { StopProgram(); }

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
        QElapsedTimer clock;
        clock.start();
        StartProgramOn(program, runtime.path(), display, wayland);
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

    // Where Qt's Wayland plugin is missing, Qt fails differently (it finds no
    // plugin to load); the program still says why. The program runs from a
    // copy whose qt.conf points at a plugin folder with the xcb platform only.
    void withoutTheWaylandPluginTheProgramSaysSo() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString xcb = QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms/libqxcb.so";
        QVERIFY(QDir().mkpath(dir.path() + "/plugins/platforms"));
        QVERIFY(QFile::link(xcb, dir.path() + "/plugins/platforms/libqxcb.so"));
        QVERIFY(QFile::copy(QStringLiteral(VANTOREL_EXECUTABLE), dir.path() + "/vantorel"));
        QFile conf(dir.path() + "/qt.conf");
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("[Paths]\nPlugins=" + dir.path().toLocal8Bit() + "/plugins\n");
        conf.close();
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE",
                                 "QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH"})
            env.remove(name);
        env.insert("WAYLAND_DISPLAY", "vantorel-nothing-here");
        env.insert("XDG_RUNTIME_DIR", dir.path());
        program.setProcessEnvironment(env);
        program.start(dir.path() + "/vantorel", {});
        QVERIFY(program.waitForFinished(10000));
        const QString message = QString::fromUtf8(program.readAllStandardError());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() == 2, qPrintable(message));
        QVERIFY2(message.contains("WAYLAND_DISPLAY=vantorel-nothing-here: Qt's Wayland platform "
                                  "plugin is not installed (qt6-wayland)"),
                 qPrintable(message));
        QVERIFY2(message.contains("DISPLAY is not set"), qPrintable(message));
        QVERIFY2(!message.contains("Qt platform plugin"), qPrintable(message));
    }

    // An X server that ends when its last client leaves (Xvfb -terminate;
    // X servers started on demand behave alike): nothing of the program may
    // be that last client before Qt connects.
    void anXServerThatEndsWithItsLastClientStillGetsTheWindow() {
        QProcess server;
        const QString display = StartXvfb(server, {"-terminate"});
        QVERIFY(!display.isEmpty());
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        QProcess program;
        StartProgramOn(program, runtime.path(), display, unset);
        QVERIFY(program.waitForStarted(5000));
        const bool ended = program.waitForFinished(2000);
        const QString said = QString::fromUtf8(program.readAllStandardError());
        Stop(program);
        Stop(server);
        QVERIFY2(!ended, qPrintable("the program ended (" + QString::number(program.exitCode()) +
                                    "): " + said));
    }

    // Qt tries Wayland first, fails and falls back to X11: what it said
    // about Wayland still reaches stderr once the window is up. (The
    // program holds Qt's messages back while it might still have to end
    // for want of a display.)
    void qtStartUpMessagesStillReachStderr() {
        QProcess server;
        const QString display = StartXvfb(server, {});
        QVERIFY(!display.isEmpty());
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        QProcess program;
        StartProgramOn(program, runtime.path(), display, "vantorel-nothing-here");
        QVERIFY(program.waitForStarted(5000));
        QString said;
        QTRY_VERIFY_WITH_TIMEOUT(
            (said += QString::fromUtf8(program.readAllStandardError())).contains("\"wayland\""),
            10000);
        const bool running = program.state() == QProcess::Running;
        Stop(program);
        Stop(server);
        QVERIFY2(running, qPrintable(said));
        QVERIFY2(!said.contains("there is no display"), qPrintable(said));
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
