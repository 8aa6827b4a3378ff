#include "DisplayCheck.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStringList>
#include <QtGlobal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace platform {

namespace {

bool IsSet(const char* value) {
    return value && *value;
}

// What Qt 6 says, as a fatal message, when it could open no platform.
constexpr char NoPlatformMessage[] = "no Qt platform plugin could be initialized";

// A message Qt wrote while the QApplication was being constructed.
struct HeldMessage {
    QtMsgType type;
    std::string category;
    std::string file;
    std::string function;
    int line;
    QString text;
};

// The one NoDisplayExit's state while it watches. Qt may write from other
// threads it starts meanwhile (D-Bus, accessibility).
struct Watch {
    bool platformArgument = false;
    QtMessageHandler previous = nullptr;
    std::vector<HeldMessage> held;
};
Watch* watch = nullptr;
std::mutex watchMutex;

// Writes a message as the handler before the watch would have.
void Pass(QtMessageHandler previous, const HeldMessage& m) {
    const QMessageLogContext context(m.file.empty() ? nullptr : m.file.c_str(), m.line,
                                     m.function.empty() ? nullptr : m.function.c_str(),
                                     m.category.c_str());
    if (previous) {
        previous(m.type, context, m.text);
        return;
    }
    // Qt's default handler, formatted by QT_MESSAGE_PATTERN as it would be.
    std::fprintf(stderr, "%s\n",
                 qFormatLogMessage(m.type, context, m.text).toLocal8Bit().constData());
    std::fflush(stderr);
}

void HandOn(Watch& w) {
    for (const HeldMessage& m : w.held)
        Pass(w.previous, m);
    w.held.clear();
}

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    const std::lock_guard<std::mutex> lock(watchMutex);
    if (!watch)
        return;
    HeldMessage message{type,
                        context.category ? context.category : "default",
                        context.file ? context.file : "",
                        context.function ? context.function : "",
                        context.line,
                        text};
    if (type != QtFatalMsg) {
        watch->held.push_back(std::move(message));
        return;
    }
    if (text.contains(QLatin1String(NoPlatformMessage))) {
        DisplayEnvironment environment = DisplayEnvironment::FromProcess(0, nullptr);
        environment.platformArgument = watch->platformArgument;
        const DisplayCheck check = CheckDisplay(environment, DisplayProbes::Real());
        if (!check.reachable) {
            std::fputs(NoDisplayMessage(check).c_str(), stderr);
            std::fflush(stderr);
            // Inside the QApplication constructor: nothing is left to clean
            // up that the process's end does not.
            std::_Exit(2);
        }
    }
    // Qt's failure is its own: everything it said, then its abort.
    HandOn(*watch);
    Pass(watch->previous, message);
}

} // namespace

const char* PlatformPluginFile(const std::string& plugin) {
    if (plugin == "xcb")
        return "libqxcb.so";
    if (plugin == "wayland")
        return "libqwayland-generic.so";
    return nullptr;
}

DisplayEnvironment DisplayEnvironment::FromProcess(int argc, char** argv) {
    DisplayEnvironment e;
    e.qpaPlatform = std::getenv("QT_QPA_PLATFORM");
    e.display = std::getenv("DISPLAY");
    e.waylandDisplay = std::getenv("WAYLAND_DISPLAY");
    e.sessionType = std::getenv("XDG_SESSION_TYPE");
    e.runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    e.waylandSocket = std::getenv("WAYLAND_SOCKET");
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            e.platformArgument = true;
    }
    return e;
}

DisplayProbes DisplayProbes::Real() {
    return {&PlatformPluginInstalled, &XServerAnswers, &CompositorAnswers};
}

std::string WaylandSocketPath(const char* waylandDisplay, const char* runtimeDir) {
    const std::string name = IsSet(waylandDisplay) ? waylandDisplay : "wayland-0";
    if (name.front() == '/')
        return name;
    if (!IsSet(runtimeDir))
        return {};
    return std::string(runtimeDir) + "/" + name;
}

DisplayCheck CheckDisplay(const DisplayEnvironment& e, const DisplayProbes& probes) {
    if (IsSet(e.qpaPlatform) || e.platformArgument)
        return {true, {}};

    std::string reasons;
    // Wayland first, as Qt tries it.
    const bool waylandSession = IsSet(e.sessionType) && std::strcmp(e.sessionType, "wayland") == 0;
    if (IsSet(e.waylandDisplay) || waylandSession) {
        const std::string shown = IsSet(e.waylandDisplay)
                                      ? "WAYLAND_DISPLAY=" + std::string(e.waylandDisplay)
                                      : "a Wayland session (WAYLAND_DISPLAY not set)";
        const std::string path = WaylandSocketPath(e.waylandDisplay, e.runtimeDir);
        if (!probes.pluginInstalled("wayland")) {
            reasons += shown + ": Qt's Wayland platform plugin is not installed (qt6-wayland)\n";
        } else if (IsSet(e.waylandSocket)) {
            // libwayland uses the connection it was handed and no socket
            // path; it cannot be tried without using it up.
            return {true, {}};
        } else if (path.empty()) {
            reasons += shown + ": XDG_RUNTIME_DIR is not set, so there is no socket to reach\n";
        } else if (!probes.compositorAnswers(path)) {
            reasons += shown + ": no Wayland compositor listens at " + path + "\n";
        } else {
            return {true, {}};
        }
    } else {
        reasons += "WAYLAND_DISPLAY is not set\n";
    }

    if (!IsSet(e.display)) {
        reasons += "DISPLAY is not set\n";
    } else if (!probes.pluginInstalled("xcb")) {
        reasons += "DISPLAY=" + std::string(e.display) +
                   ": Qt's xcb platform plugin is not installed (libqt6gui6)\n";
    } else if (!probes.xServerAnswers(e.display)) {
        reasons += "DISPLAY=" + std::string(e.display) +
                   ": no X server answers there, or it does not let this program in\n";
    } else {
        return {true, {}};
    }
    return {false, reasons};
}

bool PlatformPluginInstalled(const std::string& plugin) {
    const char* file = PlatformPluginFile(plugin);
    if (!file)
        return false;
    // Where Qt looks: QT_QPA_PLATFORM_PLUGIN_PATH itself, then "platforms"
    // under each of QT_PLUGIN_PATH and Qt's own plugin folder.
    QStringList folders;
    if (const char* direct = std::getenv("QT_QPA_PLATFORM_PLUGIN_PATH"); IsSet(direct))
        folders << QString::fromLocal8Bit(direct);
    if (const char* extra = std::getenv("QT_PLUGIN_PATH"); IsSet(extra)) {
        for (const QString& folder :
             QString::fromLocal8Bit(extra).split(QDir::listSeparator(), Qt::SkipEmptyParts))
            folders << folder + QStringLiteral("/platforms");
    }
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
    for (const QString& folder : folders) {
        if (QFileInfo(folder + QLatin1Char('/') + QLatin1String(file)).isFile())
            return true;
    }
    return false;
}

bool XServerAnswers(const std::string& display) {
    // A whole connection set-up, authorisation included, as the plugin
    // does it: a socket that exists but refuses this client counts as none.
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    // xcb_connect never returns null: a failed connection is an error object
    // that must be given back all the same.
    const bool answered = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answered;
}

bool CompositorAnswers(const std::string& socketPath) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    const int result = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // EAGAIN: someone listens there but its queue is full for the moment.
    const bool answered = result == 0 || errno == EAGAIN;
    close(fd);
    return answered;
}

std::string NoDisplayMessage(const DisplayCheck& check) {
    std::string message = "vantorel: there is no display to show the window on:\n";
    std::string reasons = check.reasons;
    for (std::size_t start = 0; start < reasons.size();) {
        const std::size_t end = reasons.find('\n', start);
        message += "  " + reasons.substr(start, end - start) + "\n";
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    message += "Start it from a desktop session, over ssh with X forwarding (ssh -X), or in a "
               "virtual display, for example: xvfb-run vantorel\n";
    return message;
}

NoDisplayExit::NoDisplayExit(int argc, char** argv) {
    // Read now: QApplication takes -platform out of argv.
    static Watch state;
    state = Watch{};
    state.platformArgument = DisplayEnvironment::FromProcess(argc, argv).platformArgument;
    const std::lock_guard<std::mutex> lock(watchMutex);
    watch = &state;
    state.previous = qInstallMessageHandler(&HoldMessage);
}

NoDisplayExit::~NoDisplayExit() {
    Release();
}

void NoDisplayExit::Release() {
    std::vector<HeldMessage> held;
    {
        const std::lock_guard<std::mutex> lock(watchMutex);
        if (!watch)
            return;
        qInstallMessageHandler(watch->previous);
        held.swap(watch->held);
        watch = nullptr;
    }
    // Through the handler now in place, as Qt would have written them.
    for (const HeldMessage& m : held) {
        QMessageLogger logger(m.file.empty() ? nullptr : m.file.c_str(), m.line,
                              m.function.empty() ? nullptr : m.function.c_str(),
                              m.category.c_str());
        const QByteArray text = m.text.toUtf8();
        switch (m.type) {
        case QtDebugMsg:
            logger.debug("%s", text.constData());
            break;
        case QtInfoMsg:
            logger.info("%s", text.constData());
            break;
        case QtWarningMsg:
            logger.warning("%s", text.constData());
            break;
        case QtCriticalMsg:
        case QtFatalMsg:
            logger.critical("%s", text.constData());
            break;
        }
    }
}

} // namespace platform
