// Wayland (Qt's "wayland" platforms): the compositor places every window
// (xdg-shell has no client positioning), and either it or Qt draws the
// decorations: KWin and sway draw them where Qt asks (xdg-decoration),
// weston and mutter leave them to Qt's own ("bradient").

#include "platform/compat/DecorationRepaint.h"
#include "platform/desktop/Implementations.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace platform {

namespace {

// How long a window of fixed size stays in a maximised or full-screen state
// the compositor put it in: it must first draw one frame at the size the
// compositor gave it, which ends the state the compositor configured; a
// frame at another size in that state ends the program (weston: "xdg_surface
// geometry ... does not match the configured maximized state"). The desktop
// matrix passes with no wait too (mutter's Alt+F10 on About, 5 runs), but
// none of its compositors maximises a fixed window there, so it does not
// show this case; the wait stays for the one compositor known to end the
// program over it.
constexpr int LeaveFillingStateMilliseconds = 100;

// How long the size and state must stay unchanged before a window goes back
// to its laid-out size: a compositor's interactive resize (KWin, sway) sends
// a configure per step, and the window goes back once they stop.
constexpr int SettleMilliseconds = 150;

// How long a window brought to the front has to become active before it is
// mapped afresh.
constexpr int RemapAfterMilliseconds = 400;

// Whether the compositor draws the title bar of `shown` (KWin, sway): Qt
// then puts no frame round it. Where Qt draws it (weston, mutter), the
// window has Qt's frame.
bool CompositorDecorates(const QWidget& shown) {
    const QWindow* handle = shown.windowHandle();
    return handle && shown.isVisible() && handle->frameMargins().isNull();
}

class WaylandDesktop final : public Desktop {
public:
    // Qt's own decoration can keep a title bar in its old state after the
    // window's activation changed (see compat/DecorationRepaint.h).
    void WatchWindows(QApplication& app) const override { RepaintDecorationsOnActivation(app); }

    bool PlacesWindows() const override { return false; }

    // Qt's decoration (Qt 6.4's) offers minimise and maximise on every
    // window whatever its flags, and a compositor's own decoration offers a
    // minimise that never reaches the program.
    bool ToolWindowDrawsOwnTitleBar() const override { return true; }
    bool QtDecorationOffersMaximise() const override { return true; }

    // Where the compositor draws the main window's title bar, a tool window
    // takes the compositor's too: KWin's and sway's minimise and maximise
    // are then handled as a window manager's are on X11.
    bool DrawsTitleBarOf(const QWidget& shown) const override { return CompositorDecorates(shown); }

    void MarkFixedToolWindow(const QWidget&) const override {}

    // Qt's figure is the compositor's answer: one request, and a size the
    // compositor gives instead comes back as another change.
    void ReturnToSize(QWidget& window, SizeToKeep target) const override {
        ReturnToSizeAfterSettling(window, std::move(target), SettleMilliseconds, 1,
                                  &ResizeUnlessSized);
    }

    void LeaveFillingState(QWidget& window) const override {
        LeaveFillingStateAfter(window, LeaveFillingStateMilliseconds);
    }

    // A compositor that draws the title bars itself (KWin) minimises a
    // window without a word to the program; from Qt 6.5 the window's
    // suspended state (xdg-shell 6) unexposes it, which is the only sign.
    bool MinimisesSilently() const override { return true; }

    void EnsureRaisedShown(QWidget& shown, QWidget& owner) const override {
        // Only where the compositor draws the title bars: elsewhere every
        // minimise comes through Qt's decoration, and the program sees it.
        // The owner tells which: Qt decorates it (it has a frame) unless the
        // compositor does; the owned window may be frameless, with a title
        // bar of its own and no minimise.
        if (!shown.windowHandle() || !CompositorDecorates(owner))
            return;
        // Such a compositor may have minimised the window without telling
        // the program, and then neither raising nor activating brings it
        // back. A window that has not become active shortly after is mapped
        // afresh, which shows it normal and in front.
        QPointer<QWidget> window = &shown;
        QPointer<QWidget> waiting = &owner;
        QTimer::singleShot(RemapAfterMilliseconds, window, [window, waiting] {
            if (!window || !WaitsOnOwnedWindow(waiting) || !window->isVisible() ||
                window->isActiveWindow())
                return;
            window->hide();
            window->show();
            window->raise();
            window->activateWindow();
        });
    }
};

} // namespace

std::unique_ptr<Desktop> MakeWaylandDesktop() {
    return std::make_unique<WaylandDesktop>();
}

} // namespace platform
