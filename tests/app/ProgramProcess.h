#pragma once

// The program as a separate process, for the tests of what it does on its
// own: with no display, against a real X server, as a launcher starts it.
// VANTOREL_EXECUTABLE is the program's path.

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace testing_support {

// Starts Xvfb on a display it picks itself, with `extra` arguments; returns
// the display's name (":N"), or an empty string when it did not start.
inline QString StartXvfb(QProcess& server, const QStringList& extra) {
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

inline void Stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished(5000);
}

// Through Qt's own functions, which take the lock Qt's readers take: Qt
// Test's watchdog thread reads the environment as each test function starts.
inline void SetOrUnset(const char* name, const QString& value) {
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value.toUtf8());
}

inline const QString unset; // a null QString: the variable is not set

// Starts the program with no platform chosen, the display variables as
// given (null: not set) and its own runtime folder.
inline void StartProgramOn(QProcess& program, const QString& runtimeDir, const QString& display,
                           const QString& wayland, const QProcessEnvironment& extra = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        env.remove(name);
    if (!display.isNull())
        env.insert("DISPLAY", display);
    if (!wayland.isNull())
        env.insert("WAYLAND_DISPLAY", wayland);
    env.insert("XDG_RUNTIME_DIR", runtimeDir);
    for (const QString& name : extra.keys())
        env.insert(name, extra.value(name));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(VANTOREL_EXECUTABLE), {});
}

} // namespace testing_support
