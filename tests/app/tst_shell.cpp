// The application shell: what the program says without a display, the
// launcher's show requests, the settings-change notice and the end of
// the program when the main window closes.

#include "ProgramProcess.h"
#include "ProgramStart.h"
#include "app/Shell.h"
#include "core/NumberText.h"
#include "forms/Convunit.h"
#include "forms/Unit2.h"
#include "platform/desktop/DisplayCheck.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

using platform::ShowRequest;
using namespace testing_support;
using testing_support::RecordingBoxes;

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
        // "fake": a folder in QT_QPA_PLATFORM_PLUGIN_PATH holds a Wayland
        // plugin file, so the program finds one whether qt6-wayland is
        // installed or not.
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
            said = platform::PlatformPluginInstalled("wayland")
                       ? "WAYLAND_DISPLAY=vantorel-nothing-here: no Wayland compositor listens at "
                         "%runtime%/vantorel-nothing-here"
                       : "WAYLAND_DISPLAY=vantorel-nothing-here: Qt's Wayland platform plugin "
                         "is not installed (qt6-wayland)";
        }
        said.replace("%runtime%", runtime.path());
        QTemporaryDir plugins;
        QVERIFY(plugins.isValid());
        QProcessEnvironment extra;
        if (waylandPlugin == "fake") {
            QFile fake(plugins.path() + "/libqwayland-generic.so");
            QVERIFY(fake.open(QIODevice::WriteOnly));
            fake.close();
            extra.insert("QT_QPA_PLATFORM_PLUGIN_PATH", plugins.path());
        }
        QProcess program;
        QElapsedTimer clock;
        clock.start();
        StartProgramOn(program, runtime.path(), display, wayland, extra);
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

    void showNormal() {
        Start();
        app::ShowMainWindow(*Converter, ShowRequest::Normal);
        QVERIFY(QTest::qWaitForWindowActive(Converter));
        QVERIFY(!Converter->isMaximized() && !Converter->isMinimized());
        QVERIFY(FromMPG);
        QVERIFY(!Form2->isVisible());
    }

    void showMaximized() {
        Start();
        app::ShowMainWindow(*Converter, ShowRequest::Maximised);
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
        app::ShowMainWindow(*Converter, ShowRequest::MinimisedNoActivate);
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
        app::ShowMainWindow(*Converter, ShowRequest::Normal);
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
        app::ShowMainWindow(*Converter, ShowRequest::Normal);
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
