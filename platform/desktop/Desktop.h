#pragma once

// What the forms need from the windowing system, behind one interface with
// one implementation per system (x11/, wayland/, plain/ for offscreen and
// anything else), chosen once from QGuiApplication::platformName().
//
// How the program's windows sit together on the desktop, on every system:
//   - A window that belongs to another (About, every message box) is made
//     transient for it, so the window manager or compositor keeps it above
//     that window and places, groups and minimises them together. Only the
//     native windows are linked: as a Qt parent widget the owner would
//     disable it whenever the owner is disabled (and the main window is
//     disabled while About or a box is shown).
//   - Minimising its owner takes such a window along, and restoring the
//     owner brings it back. Minimised on its own, the window says what
//     follows (OnMinimisedAlone): a message box is answered, as its only
//     answer; About takes its owner along to the task bar
//     (MinimiseOwnerAlong), so that what comes back is the owner, which the
//     program is told of, and About with it. Either way the user is never
//     left with a disabled main window and nothing on screen that leads
//     back. (Where the program is not told when a window comes back from
//     being minimised, a window minimised on its own with its owner left on
//     screen could not be brought back reliably; activating the waiting
//     owner still brings it back, see RaiseOwnedWindows.)

#include <QMargins>
#include <QSize>
#include <functional>
#include <memory>
#include <optional>

class QApplication;
class QString;
class QWidget;

namespace platform {

class Desktop {
public:
    virtual ~Desktop() = default;

    // The desktop of this process, made from QGuiApplication::platformName()
    // the first time it is asked for (after the QApplication exists).
    static Desktop& Current();
    // The implementation for a Qt platform name ("xcb", "wayland",
    // "wayland-egl", "offscreen", ...).
    static std::unique_ptr<Desktop> For(const QString& platformName);

    // Done once as the Qt application starts, before any window exists:
    // whatever the system needs watched in every window the program shows.
    virtual void WatchWindows(QApplication& app) const = 0;

    // Whether the program may choose where its windows go.
    virtual bool PlacesWindows() const = 0;

    // Whether a tool window of fixed size draws its own title bar and frame
    // (OwnTitleBar), frameless, because no decoration that the system offers
    // gives it only a close button that works.
    virtual bool ToolWindowDrawsOwnTitleBar() const = 0;

    // Whether the system itself draws the title bar of `shown`, a window on
    // screen with a title bar from someone. A tool window that would draw
    // its own (above) takes the system's in its place where the system
    // draws its owner's, so that it looks as every other window there does;
    // the buttons the system then adds are handled as everywhere else.
    virtual bool DrawsTitleBarOf(const QWidget& shown) const = 0;

    // Whether a decoration that Qt draws itself offers maximise on every
    // window, fixed size or not, so that a fixed window must take the size
    // it is given for a moment (see TForm::FollowQtDecoration).
    virtual bool QtDecorationOffersMaximise() const = 0;

    // Tells the window manager that `window` (a tool window of fixed size)
    // can be moved and closed, nothing else. Call it once the native window
    // exists; Qt writes its own hints when it creates the window and when
    // its flags change.
    virtual void MarkFixedToolWindow(const QWidget& window) const = 0;

    // The size a window is to go back to, in logical pixels, asked when it
    // goes back; none while it is to keep the size it has (maximised, full
    // screen, minimised or hidden).
    using SizeToKeep = std::function<std::optional<QSize>()>;

    // After `window` was given another size or state: takes it back to the
    // size `target` says once the window manager has settled. Called again
    // before then, it waits afresh; the wait ends with the window.
    virtual void ReturnToSize(QWidget& window, SizeToKeep target) const = 0;

    // Takes a window of fixed size out of a maximised or full-screen state it
    // was put in from outside, at the moment the system allows.
    virtual void LeaveFillingState(QWidget& window) const = 0;

    // Whether a window may be minimised without the program being told, so
    // that its losing exposure is the only sign (see OnMinimisedAlone).
    virtual bool MinimisesSilently() const = 0;

    // After `window`, transient for `owner`, was raised and activated
    // because `owner` was activated while waiting on it: whatever else it
    // takes to have it shown, in front.
    virtual void EnsureRaisedShown(QWidget& window, QWidget& owner) const = 0;

protected:
    Desktop() = default;
};

// The wait of Desktop::ReturnToSize, shared by the implementations: the
// window goes back `settleMilliseconds` after the last change of its size or
// state, by `request`, which returns whether it asked for a size (false:
// the window has it already). While it asks, it asks again at the same
// pace, up to `requests` times in all.
void ReturnToSizeAfterSettling(QWidget& window, Desktop::SizeToKeep target, int settleMilliseconds,
                               int requests, std::function<bool(QWidget&, QSize)> request);

// Helpers of the implementations: gives `window` the size `size` unless it
// has it (returns whether it asked), and takes it out of a maximised or
// full-screen state after `milliseconds` (0: from the event loop).
bool ResizeUnlessSized(QWidget& window, QSize size);
void LeaveFillingStateAfter(QWidget& window, int milliseconds);

// --- Windows that belong to others (generic, over Qt's QWindow) --------------

// Links `window`'s native window to `owner`'s as its transient parent.
// Creates both native windows when they do not exist yet; call it before the
// window is shown (compositors read the link when the window is mapped).
void SetTransientOwner(QWidget* window, QWidget* owner);

// The widget whose native window `window` is transient for, or null.
QWidget* TransientOwner(const QWidget* window);

// Runs `handler` from the event loop whenever the user (the window manager,
// the compositor or Qt's own window decoration) minimises `window` while its
// transient owner is not minimised. Creates the native window when needed.
// Watching again replaces the handler; the watch ends with the window.
void OnMinimisedAlone(QWidget* window, std::function<void()> handler);

// Both of the above, done as `window` is shown, after Qt has placed it and
// before its native window is mapped. For a QDialog: Qt centres a dialog
// over its transient parent, while the program's boxes centre on the
// screen, so the link is made after Qt's placement. Called again for the
// same window, it replaces the earlier link's owner and handler.
void AttachToOwnerAtShow(QWidget* window, QWidget* owner, std::function<void()> onMinimisedAlone);

// Whether `owner` waits on another window: disabled for it (About) or
// blocked by a modal box.
bool WaitsOnOwnedWindow(const QWidget* owner);

// When `owner` is activated (a click on it, its task-bar entry, Alt+Tab)
// while it waits on another window (disabled for About, blocked by a modal
// box): brings the windows transient for it to the front, restored and
// active.
void RaiseOwnedWindows(QWidget* owner);

// After `owner` is restored from minimised: shows again, in front, the
// windows transient for it that are still minimised.
void RestoreOwnedWindows(QWidget* owner);

// For a window the user minimised on its own while its transient owner
// stays on screen: minimises the owner too, so that both are on the task
// bar together and the owner's entry brings both back (RestoreOwnedWindows,
// RaiseOwnedWindows), the window still in charge. Nothing when the owner is
// hidden or minimised already.
void MinimiseOwnerAlong(QWidget* window);

} // namespace platform
