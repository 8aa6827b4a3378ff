// The application shell: the user's decimal separator, the no-display check,
// the launcher's show requests, the settings-change notice and the end of
// the program when the main window closes.

#include "QtTestSupport.h"
#include "app/Shell.h"
#include "core/NumberText.h"
#include "forms/Convunit.h"
#include "forms/Unit2.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QProcess>
#include <QScreen>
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

    void displayReachable_data() {
        QTest::addColumn<QString>("qpa");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("wayland");
        QTest::addColumn<bool>("argument");
        QTest::addColumn<bool>("reachable");
        QTest::newRow("nothing") << unset << unset << unset << false << false;
        QTest::newRow("empty DISPLAY") << unset << ""
                                       << "" << false << false;
        QTest::newRow("X11") << unset << ":0" << unset << false << true;
        QTest::newRow("Wayland") << unset << unset << "wayland-0" << false << true;
        QTest::newRow("explicit platform") << "offscreen" << unset << unset << false << true;
        QTest::newRow("-platform argument") << unset << unset << unset << true << true;
    }
    void displayReachable() {
        QFETCH(QString, qpa);
        QFETCH(QString, display);
        QFETCH(QString, wayland);
        QFETCH(bool, argument);
        QFETCH(bool, reachable);
        const QByteArray q = qpa.toUtf8(), d = display.toUtf8(), w = wayland.toUtf8();
        QCOMPARE(shell::DisplayReachable(qpa.isNull() ? nullptr : q.constData(),
                                         display.isNull() ? nullptr : d.constData(),
                                         wayland.isNull() ? nullptr : w.constData(), argument),
                 reachable);
    }

    void withoutADisplayTheProgramSaysSoAndStops() {
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(name);
        program.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        program.start(QStringLiteral(VANTOREL_EXECUTABLE), {});
        QVERIFY(program.waitForFinished(10000));
        QVERIFY(clock.elapsed() < 10000);
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 2);
        const QString message = QString::fromUtf8(program.readAllStandardError());
        QVERIFY2(message.contains("no display"), qPrintable(message));
        QVERIFY(message.contains("DISPLAY"));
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
