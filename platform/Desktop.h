#pragma once

// How the program's windows sit together on the desktop, on X11 and on
// Wayland alike:
//   - A window that belongs to another (About, every message box) is made
//     transient for it, so the window manager or compositor keeps it above
//     that window and places, groups and minimises them together. Only the
//     native windows are linked: as a Qt parent widget the owner would
//     disable it whenever the owner is disabled (and the main window is
//     disabled while About or a box is shown).
//   - Minimising such a window on its own dismisses it. Minimising its owner
//     takes it along, and restoring the owner brings it back. Either way the
//     user is never left with a disabled main window and nothing on screen
//     that leads back. (On Wayland the program is not told when a window
//     comes back from being minimised, so a window minimised on its own
//     could not be brought back reliably there.)

#include <QPointer>
#include <QWidget>
#include <functional>

class QWindow;

namespace platform {

// Whether Qt runs as a native Wayland client (its "wayland" platforms), not
// on X11 or XWayland.
bool OnWayland();

// Whether the program may choose where its windows go. Not on Wayland:
// xdg-shell has no client positioning, the compositor places every window.
bool ProgramPlacesWindows();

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

// The size of `window`'s native window as the X server has it, in device
// pixels: what the window manager gave it, which Qt's own figure runs ahead
// of between a size request and the window manager's answer. Empty where
// the windowing system is not X11 or the window has no native window.
QSize ServerWindowSize(const QWidget* window);

// Asks the X server (and so the window manager) for this size of `window`'s
// native window, in device pixels, whatever size Qt believes it has.
// Returns false where the windowing system is not X11.
bool RequestServerWindowSize(const QWidget* window, QSize size);

// Tells the X window manager that `window` (a tool window of fixed size)
// can be moved and closed, nothing else: no resize, minimise or maximise
// function and no resize handles in its _MOTIF_WM_HINTS. Does nothing off
// X11. Call it once the native window exists; Qt writes its own hints when
// it creates the window and when its flags change.
void MarkFixedToolWindow(const QWidget* window);

// When `owner` is activated (a click on it, its task-bar entry, Alt+Tab)
// while it waits on another window (disabled for About, blocked by a modal
// box): brings the windows transient for it to the front, restored and
// active. A compositor that minimises a window without
// telling the program (KWin and sway on Wayland) leaves no other way back
// to it.
void RaiseOwnedWindows(QWidget* owner);

// After `owner` is restored from minimised: shows again, in front, the
// windows transient for it that are still minimised.
void RestoreOwnedWindows(QWidget* owner);

} // namespace platform
