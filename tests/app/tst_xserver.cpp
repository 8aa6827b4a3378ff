// The program against a real X server (Xvfb): it needs one, so it is not
// among the offscreen tests that the package build runs.

#include "ProgramProcess.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace testing_support;

class TestXServer : public QObject {
    Q_OBJECT

private slots:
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
};

QTEST_GUILESS_MAIN(TestXServer)
#include "tst_xserver.moc"
