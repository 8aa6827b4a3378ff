// The application shell: what the program says without a display, the
// launcher's show requests, the settings-change notice and the end of
// the program when the main window closes.

#include "GeneratedLocales.h"
#include "ProgramProcess.h"
#include "ProgramStart.h"
#include "app/Shell.h"
#include "core/NumberText.h"
#include "forms/Convunit.h"
#include "forms/Unit2.h"
#include "platform/DisplayCheck.h"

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

    testing_support::GeneratedLocales generated_;
    QString notGenerated_; // why the C library's locales could not be made

private slots:
    void initTestCase() {
        notGenerated_ = generated_.Generate(
            {"en_GB", "de_DE", "fr_FR", "de_CH", "tr_TR", "ar_EG", "fa_IR", "he_IL", "hi_IN"});
    }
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
        // The whole window, frame included, in the middle.
        QTRY_VERIFY(qAbs(Converter->frameGeometry().center().x() - area.center().x()) <= 1 &&
                    qAbs(Converter->frameGeometry().center().y() - area.center().y()) <= 1);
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
        QVERIFY(qAbs(Converter->frameGeometry().center().x() - area.center().x()) <= 1);
        QVERIFY(qAbs(Converter->frameGeometry().center().y() - area.center().y()) <= 1);
    }

    // Whatever the user's locale, the program shows its default price in the
    // form the user writes numbers in, takes a price in the form the
    // user's keyboard gives (the separator of the C library's LC_NUMERIC,
    // which the keyboard's decimal key types too) and prices the journey.
    // Digits other than 0-9 are no number to it in any locale.
    void everyLocalePricesAJourney_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("defaultPrice");
        QTest::addColumn<QStringList>("accepted");
        QTest::addColumn<QStringList>("refused");
        const QStringList point{"69.9"}, comma{"69,9"};
        QTest::newRow("en_GB") << "en_GB.UTF-8"
                               << "69.9" << point << comma;
        QTest::newRow("de_DE") << "de_DE.UTF-8"
                               << "69,9" << comma << point;
        QTest::newRow("fr_FR") << "fr_FR.UTF-8"
                               << "69,9" << comma << point;
        QTest::newRow("de_CH") << "de_CH.UTF-8"
                               << "69.9" << point << comma;
        QTest::newRow("tr_TR") << "tr_TR.UTF-8"
                               << "69,9" << comma << point;
        // Qt's own data says U+066B for these two; the C library and the
        // keyboards (the Arabic layout's Shift+period, the keypad) say ".".
        QTest::newRow("ar_EG") << "ar_EG.UTF-8"
                               << "69.9" << point
                               << QStringList{"69,9", QString::fromUtf8("٦٩٫٩"),
                                              QString::fromUtf8("69٫9")};
        QTest::newRow("fa_IR") << "fa_IR.UTF-8"
                               << "69.9" << point
                               << QStringList{QString::fromUtf8("۶۹٫۹"), QString::fromUtf8("69٫9")};
        QTest::newRow("he_IL") << "he_IL.UTF-8"
                               << "69.9" << point << comma;
        QTest::newRow("hi_IN") << "hi_IN.UTF-8"
                               << "69.9" << point << comma;
        QTest::newRow("C") << "C"
                           << "69.9" << point << comma;
        QTest::newRow("POSIX") << "POSIX"
                               << "69.9" << point << comma;
    }
    void everyLocalePricesAJourney() {
        QFETCH(QString, locale);
        QFETCH(QString, defaultPrice);
        QFETCH(QStringList, accepted);
        QFETCH(QStringList, refused);
        QVERIFY2(notGenerated_.isEmpty(), qPrintable(notGenerated_));
        SetOrUnset("LC_ALL", locale);
        Start();
        ShowMainWindow();
        QCOMPARE(Converter->pplitre->text(), defaultPrice);
        const auto convert = [](const QString& price) {
            if (!price.isNull()) {
                Converter->pplitre->clear();
                // Each character as a key that types it (keyClicks knows
                // Latin-1 keys only).
                for (const QChar c : price)
                    QTest::sendKeyEvent(QTest::Click, Converter->pplitre, Qt::Key_unknown,
                                        QString(c), Qt::NoModifier);
                QCOMPARE(Converter->pplitre->text(), price);
            }
            Converter->Price->SetCaption("0");
            QTest::mouseClick(Converter->MPGBox, Qt::LeftButton);
            Converter->MPGBox->selectAll();
            QTest::keyClicks(Converter->MPGBox, "30");
            QTest::keyClick(Converter->MPGBox, Qt::Key_Return);
        };
        convert({}); // the default price
        QCOMPARE(Converter->Decibelbox->text(), QStringLiteral("  9.42"));
        QCOMPARE(Converter->Price->text(), QString::fromUtf8("£ 10.54"));
        QCOMPARE(boxes.shown.size(), std::size_t(0));
        for (const QString& price : accepted) {
            convert(price);
            QCOMPARE(Converter->Price->text(), QString::fromUtf8("£ 10.54"));
            QCOMPARE(boxes.shown.size(), std::size_t(0));
        }
        for (const QString& price : refused) {
            boxes.shown.clear();
            convert(price);
            QCOMPARE(Converter->Price->text(), QStringLiteral("0"));
            QCOMPARE(boxes.shown.size(), std::size_t(1));
            QCOMPARE(QString::fromStdString(boxes.shown[0].text),
                     "'" + price + "' is not a valid floating point value.");
        }
    }

    void separatorChangeTakesEffectWithoutRestart() {
        QVERIFY2(notGenerated_.isEmpty(), qPrintable(notGenerated_));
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
