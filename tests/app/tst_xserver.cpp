// The program against a real X server (Xvfb): it needs one, so it is not
// among the offscreen tests that the package build runs.

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TestXServer : public QObject {
    Q_OBJECT

private slots:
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
};

QTEST_GUILESS_MAIN(TestXServer)
#include "tst_xserver.moc"
