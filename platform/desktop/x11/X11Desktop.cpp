// X11 (the "xcb" platform): the program places its windows, the window
// manager decorates them, and what it has given a window is read from the X
// server over Qt's own connection.

#include "platform/desktop/Implementations.h"

#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <cstdint>
#include <cstdlib>
#include <xcb/xcb.h>

namespace platform {

namespace {

// How long the size and state must stay unchanged before a window goes back
// to its laid-out size. A window manager that maximises sends the new size
// and the new state one after the other, and a size asked for in between
// would become the place the window is restored to.
constexpr int SettleMilliseconds = 150;
// How many times it asks, at that pace, while the server has another size.
// A window manager that is still in a border drag (xfwm4) drops the request
// and sends nothing when the drag ends, so one request is not enough: with
// one, e2e_desktop_xfwm4 fails ("a border drag left the main window at
// 360x351"). 200 make 30 seconds of holding the border still.
constexpr int MaxSizeRequests = 200;

xcb_connection_t* Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t NativeWindow(const QWidget& window) {
    return static_cast<xcb_window_t>(window.winId());
}

// The size of `window`'s native window as the X server has it, in device
// pixels: what the window manager gave it, which Qt's own figure runs ahead
// of between a size request and the window manager's answer. Empty when
// the window has no native window.
QSize ServerWindowSize(const QWidget& window) {
    xcb_connection_t* connection = Connection();
    if (!connection || !window.windowHandle())
        return {};
    xcb_get_geometry_reply_t* reply = xcb_get_geometry_reply(
        connection, xcb_get_geometry(connection, NativeWindow(window)), nullptr);
    if (!reply)
        return {};
    const QSize size(reply->width, reply->height);
    std::free(reply);
    return size;
}

// Asks for `window` to have `laidOut` as its size. Returns false when the X
// server has that size already.
bool RequestSize(QWidget& window, QSize laidOut) {
    // The window manager's answer counts, not Qt's figure, which takes
    // the size asked for at once.
    const QSize device = laidOut * window.devicePixelRatioF();
    const QSize server = ServerWindowSize(window);
    xcb_connection_t* connection = Connection();
    if (server.isEmpty() || !connection) {
        return ResizeUnlessSized(window, laidOut);
    }
    if (server == device)
        return false;
    if (window.size() != laidOut) {
        window.resize(laidOut);
        return true;
    }
    // Qt believes it has the size already and would send nothing.
    const std::uint32_t values[] = {static_cast<std::uint32_t>(device.width()),
                                    static_cast<std::uint32_t>(device.height())};
    xcb_configure_window(connection, NativeWindow(window),
                         XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    xcb_flush(connection);
    return true;
}

class X11Desktop final : public Desktop {
public:
    bool PlacesWindows() const override { return true; }
    bool ToolWindowDrawsOwnTitleBar() const override { return false; }
    // The window manager draws every title bar there is.
    bool DrawsTitleBarOf(const QWidget&) const override { return true; }
    bool QtDecorationOffersMaximise() const override { return false; }

    void MarkFixedToolWindow(const QWidget& window) const override {
        xcb_connection_t* connection = Connection();
        if (!connection || !window.windowHandle())
            return;
        static const char name[] = "_MOTIF_WM_HINTS";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
        if (!atom)
            return;
        // Qt's hints always carry the resize function and the resize
        // handles; these say only move and close, with a border, a title and
        // its menu.
        constexpr std::uint32_t functionsAndDecorations = 1 | 2;
        constexpr std::uint32_t moveAndClose = 0x04 | 0x20;
        constexpr std::uint32_t borderTitleMenu = 0x02 | 0x08 | 0x10;
        const std::uint32_t hints[5] = {functionsAndDecorations, moveAndClose, borderTitleMenu, 0,
                                        0};
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, NativeWindow(window), atom->atom,
                            atom->atom, 32, 5, hints);
        std::free(atom);
        xcb_flush(connection);
    }

    void ReturnToSize(QWidget& window, SizeToKeep target) const override {
        ReturnToSizeAfterSettling(window, std::move(target), SettleMilliseconds, MaxSizeRequests,
                                  &RequestSize);
    }

    // The window manager's request is answered as soon as the change has
    // been told: from the event loop.
    void LeaveFillingState(QWidget& window) const override { LeaveFillingStateAfter(window, 0); }

    // Every minimise, from the window manager or its task bar, reaches Qt
    // as a change of state.
    bool MinimisesSilently() const override { return false; }
    void EnsureRaisedShown(QWidget&, QWidget&) const override {}
    void WatchWindows(QApplication&) const override {}
};

} // namespace

std::unique_ptr<Desktop> MakeX11Desktop() {
    return std::make_unique<X11Desktop>();
}

} // namespace platform
