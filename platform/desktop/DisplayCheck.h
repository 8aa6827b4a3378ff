#pragma once

// Why Qt's own choice of platform could not open a window, told to the user
// in place of Qt's abort (status 134). Nothing of it runs on a normal start:
// the check runs only once Qt has failed to open any platform.
//
// Qt 6.4 on Linux picks its platform plugin by itself: "wayland" first when
// WAYLAND_DISPLAY is set or XDG_SESSION_TYPE is "wayland", then "xcb". It
// tries them in that order and takes the first that opens. So a window can
// be shown when either
//   - the wayland plugin (qt6-wayland) is installed and the compositor's
//     socket ($XDG_RUNTIME_DIR/$WAYLAND_DISPLAY, "wayland-0" by default, or
//     an absolute path) accepts a connection, or a launcher handed the
//     program a connection (WAYLAND_SOCKET), or
//   - the xcb plugin is installed and DISPLAY reaches an X server that lets
//     this client in.
// A variable that is set but reaches nothing counts as unset. An explicit
// platform (QT_QPA_PLATFORM or -platform) is left to Qt.

#include <functional>
#include <string>

namespace platform {

// The environment, as the variables read (null: not set).
struct DisplayEnvironment {
    const char* qpaPlatform = nullptr;    // QT_QPA_PLATFORM
    const char* display = nullptr;        // DISPLAY
    const char* waylandDisplay = nullptr; // WAYLAND_DISPLAY
    const char* sessionType = nullptr;    // XDG_SESSION_TYPE
    const char* runtimeDir = nullptr;     // XDG_RUNTIME_DIR
    const char* waylandSocket = nullptr;  // WAYLAND_SOCKET: a connection handed over
    bool platformArgument = false;        // -platform on the command line

    // The process's own variables.
    static DisplayEnvironment FromProcess(int argc, char** argv);
};

// How each possibility is tried; the real ones are the defaults.
struct DisplayProbes {
    // Whether Qt's platform plugin "xcb" or "wayland" is installed.
    std::function<bool(const std::string& plugin)> pluginInstalled;
    // Whether an X server answers at this DISPLAY and accepts the client.
    std::function<bool(const std::string& display)> xServerAnswers;
    // Whether a Wayland compositor listens on the socket at this path.
    std::function<bool(const std::string& socketPath)> compositorAnswers;

    static DisplayProbes Real();
};

struct DisplayCheck {
    bool reachable = false;
    // Why not, one line per platform Qt would have tried; empty when
    // reachable.
    std::string reasons;
};

// Tries what Qt would try, in its order, and stops at the first that opens.
DisplayCheck CheckDisplay(const DisplayEnvironment& environment, const DisplayProbes& probes);

// The path of the Wayland socket that libwayland would connect to, or empty
// when there is none (no XDG_RUNTIME_DIR for a relative name).
std::string WaylandSocketPath(const char* waylandDisplay, const char* runtimeDir);

// The file Qt loads the platform plugin "xcb" or "wayland" from, in its
// "platforms" plugin folder; null for another name. A rule copied from Qt:
// tst_session's pluginFilesAreQts pins it on each Qt version the tests run
// on.
const char* PlatformPluginFile(const std::string& plugin);

// The real probes, one by one.
bool PlatformPluginInstalled(const std::string& plugin);
bool XServerAnswers(const std::string& display);
bool CompositorAnswers(const std::string& socketPath);

// What to tell the user when there is no display, with the reasons.
std::string NoDisplayMessage(const DisplayCheck& check);

// Lives while the QApplication is being constructed. Qt's messages of that
// time are held back; when Qt gives up because no platform plugin could be
// initialised, the display check runs, and when it finds no display the
// program writes NoDisplayMessage() to stderr and ends with status 2, Qt's
// messages dropped. Otherwise (Qt opened a platform, or failed for another
// reason) the held messages go out as Qt wrote them, when the guard is
// released or destroyed, and Qt's own failure takes its course.
class NoDisplayExit {
public:
    NoDisplayExit(int argc, char** argv);
    ~NoDisplayExit();
    NoDisplayExit(const NoDisplayExit&) = delete;
    NoDisplayExit& operator=(const NoDisplayExit&) = delete;

    // Qt's platform is up: hands the held messages on, stops watching.
    void Release();
};

} // namespace platform
