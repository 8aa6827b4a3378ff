// The application shell: the user's decimal separator, the no-display check,
// the launcher's show requests, the settings-change notice and the end of
// the program when the main window closes.

#include "QtTestSupport.h"
#include "app/Shell.h"
#include "core/NumberText.h"
#include "forms/Convunit.h"
#include "forms/Unit2.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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
        vantorel::SetDecimalSeparatorSource(&shell::UserDecimalSeparator);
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

    void userDecimalSeparator_data() {
        QTest::addColumn<QString>("lcAll");
        QTest::addColumn<QString>("lcNumeric");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("locale");
        QTest::newRow("nothing set") << unset << unset << unset << "."
                                     << "C";
        QTest::newRow("LANG German") << unset << unset << "de_DE.UTF-8"
                                     << ","
                                     << "de_DE";
        QTest::newRow("LANG British") << unset << unset << "en_GB.UTF-8"
                                      << "."
                                      << "en_GB";
        QTest::newRow("LC_NUMERIC over LANG") << unset << "fr_FR.UTF-8"
                                              << "en_GB.UTF-8"
                                              << ","
                                              << "fr_FR";
        QTest::newRow("LC_ALL over the rest") << "en_US.UTF-8"
                                              << "de_DE.UTF-8"
                                              << "de_DE"
                                              << "."
                                              << "en_US";
        QTest::newRow("empty LC_ALL is not set") << ""
                                                 << "de_DE" << unset << ","
                                                 << "de_DE";
        QTest::newRow("C") << "C"
                           << "de_DE" << unset << "."
                           << "C";
        QTest::newRow("C.UTF-8") << "C.UTF-8" << unset << unset << "."
                                 << "C";
        QTest::newRow("POSIX") << unset << unset << "POSIX"
                               << "."
                               << "C";
        QTest::newRow("modifier") << unset << unset << "de_DE@euro"
                                  << ","
                                  << "de_DE";
        QTest::newRow("unknown name") << unset << unset << "xx_YY"
                                      << "."
                                      << "C";
    }
    void userDecimalSeparator() {
        QFETCH(QString, lcAll);
        QFETCH(QString, lcNumeric);
        QFETCH(QString, lang);
        QFETCH(QString, separator);
        QFETCH(QString, locale);
        SetOrUnset("LC_ALL", lcAll);
        SetOrUnset("LC_NUMERIC", lcNumeric);
        SetOrUnset("LANG", lang);
        QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
        QCOMPARE(QString::fromStdString(shell::UserDecimalSeparator()), separator);
        QCOMPARE(QLocale().name(), locale); // the default locale was reset first
    }

    // What Qt would try, fed with made-up probe answers: each row names
    // the environment, what is installed and what answers, and whether a
    // window can open. "xcb"/"wayland" in `installed`, "x" (the X server)
    // and "wl" (the compositor) in `answering`.
    void checkDisplay_data() {
        QTest::addColumn<QString>("qpa");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("wayland");
        QTest::addColumn<QString>("session");
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QStringList>("answering");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("reason");
        const QStringList both{"xcb", "wayland"}, xcbOnly{"xcb"}, none;
        const QStringList all{"x", "wl"};
        QTest::newRow("nothing set")
            << unset << unset << unset << unset << both << all << false << "DISPLAY is not set";
        QTest::newRow("empty variables")
            << unset << ""
            << "" << unset << both << all << false << "WAYLAND_DISPLAY is not set";
        QTest::newRow("X server there") << unset << ":0" << unset << unset << both << none << false
                                        << "DISPLAY=:0: no X server answers";
        QTest::newRow("X server answers")
            << unset << ":0" << unset << unset << xcbOnly << QStringList{"x"} << true << "";
        QTest::newRow("DISPLAY=:97, nothing there")
            << unset << ":97" << unset << unset << both << QStringList{"wl"} << false
            << "DISPLAY=:97: no X server answers";
        QTest::newRow("compositor answers")
            << unset << unset << "wayland-1" << unset << both << QStringList{"wl"} << true << "";
        QTest::newRow("no compositor at WAYLAND_DISPLAY")
            << unset << unset << "wayland-1" << unset << both << QStringList{"x"} << false
            << "WAYLAND_DISPLAY=wayland-1: no Wayland compositor listens at /run/user/7/wayland-1";
        QTest::newRow("no wayland plugin, no DISPLAY")
            << unset << unset << "wayland-1" << unset << xcbOnly << all << false
            << "Qt's Wayland platform plugin is not installed (qt6-wayland)";
        QTest::newRow("no wayland plugin: falls back to X")
            << unset << ":0"
            << "wayland-1" << unset << xcbOnly << all << true << "";
        QTest::newRow("dead compositor: falls back to X")
            << unset << ":0"
            << "wayland-1" << unset << both << QStringList{"x"} << true << "";
        QTest::newRow("both dead")
            << unset << ":0"
            << "wayland-1" << unset << both << none << false << "no Wayland compositor listens";
        QTest::newRow("Wayland session, default socket")
            << unset << unset << unset << "wayland" << both << QStringList{"wl"} << true << "";
        QTest::newRow("connection handed over (WAYLAND_SOCKET)")
            << unset << unset << "wayland-1"
            << "socket" << both << none << true << "";
        QTest::newRow("X11 session ignores the Wayland socket")
            << unset << unset << unset << "x11" << both << all << false << "DISPLAY is not set";
        QTest::newRow("no xcb plugin") << unset << ":0" << unset << unset << none << all << false
                                       << "Qt's xcb platform plugin is not installed";
        QTest::newRow("explicit platform is Qt's business")
            << "offscreen" << unset << unset << unset << none << none << true << "";
    }
    void checkDisplay() {
        QFETCH(QString, qpa);
        QFETCH(QString, display);
        QFETCH(QString, wayland);
        QFETCH(QString, session);
        QFETCH(QStringList, installed);
        QFETCH(QStringList, answering);
        QFETCH(bool, reachable);
        QFETCH(QString, reason);
        const QByteArray q = qpa.toUtf8(), d = display.toUtf8(), w = wayland.toUtf8(),
                         t = session.toUtf8();
        auto text = [](const QString& value, const QByteArray& bytes) {
            return value.isNull() ? nullptr : bytes.constData();
        };
        shell::DisplayEnvironment env;
        env.qpaPlatform = text(qpa, q);
        env.display = text(display, d);
        env.waylandDisplay = text(wayland, w);
        // "socket" in the session column: a connection handed over in
        // WAYLAND_SOCKET, in a Wayland session.
        const bool handedOver = session == "socket";
        env.sessionType = handedOver ? "wayland" : text(session, t);
        env.waylandSocket = handedOver ? "3" : nullptr;
        env.runtimeDir = "/run/user/7";
        QStringList tried;
        shell::DisplayProbes probes;
        probes.pluginInstalled = [&](const std::string& plugin) {
            return installed.contains(QString::fromStdString(plugin));
        };
        probes.xServerAnswers = [&](const std::string& name) {
            tried << "x " + QString::fromStdString(name);
            return answering.contains("x");
        };
        probes.compositorAnswers = [&](const std::string& path) {
            tried << "wl " + QString::fromStdString(path);
            return answering.contains("wl");
        };
        const shell::DisplayCheck check = shell::CheckDisplay(env, probes);
        QCOMPARE(check.reachable, reachable);
        QVERIFY2(QString::fromStdString(check.reasons).contains(reason), check.reasons.c_str());
        if (reachable)
            QVERIFY(check.reasons.empty());
        // Only what Qt would try is tried: the socket named, the default
        // "wayland-0" in a Wayland session, and the X display as given.
        for (const QString& probe : tried) {
            QVERIFY2(probe == "x " + display || probe == "wl /run/user/7/wayland-1" ||
                         probe == "wl /run/user/7/wayland-0",
                     qPrintable(probe));
        }
    }

    void waylandSocketPath() {
        QCOMPARE(shell::WaylandSocketPath("wayland-1", "/run/user/7"), "/run/user/7/wayland-1");
        QCOMPARE(shell::WaylandSocketPath(nullptr, "/run/user/7"), "/run/user/7/wayland-0");
        QCOMPARE(shell::WaylandSocketPath("/tmp/w/sock", nullptr), "/tmp/w/sock");
        QCOMPARE(shell::WaylandSocketPath("wayland-1", nullptr), "");
        QCOMPARE(shell::WaylandSocketPath("wayland-1", ""), "");
    }

    // The real probes against real sockets and files.
    void realProbes() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::string path = (dir.path() + "/wayland-test").toStdString();
        QVERIFY(!shell::CompositorAnswers(path)); // nothing there
        const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(listener >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        QCOMPARE(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        QCOMPARE(listen(listener, 4), 0);
        QVERIFY(shell::CompositorAnswers(path));
        close(listener); // the socket file stays, nobody listens: refused
        QVERIFY(!shell::CompositorAnswers(path));
        QVERIFY(!shell::CompositorAnswers(std::string(200, 'x'))); // too long for a socket

        // The xcb plugin ships with Qt's own GUI library.
        QVERIFY(shell::PlatformPluginInstalled("xcb"));
        QVERIFY(!shell::PlatformPluginInstalled("no-such-platform"));
        // A plugin folder named by QT_QPA_PLATFORM_PLUGIN_PATH counts.
        QFile fake(dir.path() + "/libqwayland-generic.so");
        QVERIFY(fake.open(QIODevice::WriteOnly));
        fake.close();
        const QByteArray before = qgetenv("QT_QPA_PLATFORM_PLUGIN_PATH");
        qputenv("QT_QPA_PLATFORM_PLUGIN_PATH", dir.path().toLocal8Bit());
        QVERIFY(shell::PlatformPluginInstalled("wayland"));
        if (before.isNull())
            qunsetenv("QT_QPA_PLATFORM_PLUGIN_PATH");
        else
            qputenv("QT_QPA_PLATFORM_PLUGIN_PATH", before);

        // A display number where no server runs.
        QVERIFY(!shell::XServerAnswers(":97"));
        QVERIFY(!shell::XServerAnswers("not a display"));
    }

    // The program itself, in environments where no platform can open: its
    // own message and status 2, not Qt's abort.
    void withoutADisplayTheProgramSaysSoAndStops_data() {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("wayland");
        // "fake": a folder in QT_QPA_PLATFORM_PLUGIN_PATH holds a Wayland
        // plugin file, so the program finds one whether qt6-wayland is
        // installed or not (it stops before Qt would load it).
        QTest::addColumn<QString>("waylandPlugin");
        // What the message must say; null: whichever cause the program's
        // own plugin probe gives here.
        QTest::addColumn<QString>("said");
        QTest::newRow("nothing set") << unset << unset << unset << "DISPLAY is not set";
        QTest::newRow("DISPLAY=:97, no server there")
            << ":97" << unset << unset << "DISPLAY=:97: no X server answers";
        QTest::newRow("WAYLAND_DISPLAY, a Wayland plugin, no compositor")
            << unset << "vantorel-nothing-here"
            << "fake"
            << "WAYLAND_DISPLAY=vantorel-nothing-here: no Wayland compositor listens at "
               "%runtime%/vantorel-nothing-here";
        QTest::newRow("WAYLAND_DISPLAY, the plugins installed here")
            << unset << "vantorel-nothing-here" << unset << unset;
    }
    void withoutADisplayTheProgramSaysSoAndStops() {
        QFETCH(QString, display);
        QFETCH(QString, wayland);
        QFETCH(QString, waylandPlugin);
        QFETCH(QString, said);
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        if (said.isNull()) {
            said = shell::PlatformPluginInstalled("wayland")
                       ? "WAYLAND_DISPLAY=vantorel-nothing-here: no Wayland compositor listens at "
                         "%runtime%/vantorel-nothing-here"
                       : "WAYLAND_DISPLAY=vantorel-nothing-here: Qt's Wayland platform plugin "
                         "is not installed (qt6-wayland)";
        }
        said.replace("%runtime%", runtime.path());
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
        QTemporaryDir plugins;
        QVERIFY(plugins.isValid());
        if (waylandPlugin == "fake") {
            QFile fake(plugins.path() + "/libqwayland-generic.so");
            QVERIFY(fake.open(QIODevice::WriteOnly));
            fake.close();
            env.insert("QT_QPA_PLATFORM_PLUGIN_PATH", plugins.path());
        }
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
        QVERIFY(!Converter->FirstActivationDone());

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
