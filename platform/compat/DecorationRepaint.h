#pragma once

// Where Qt draws the title bars on Wayland (its own decoration, on weston
// and GNOME's mutter), it paints them into the window's buffer. When a
// window becomes active or inactive, QtWayland marks the decoration for
// painting, and the expose that follows flushes the window without painting
// its contents. If the compositor still holds the buffer shown last, that
// flush paints the decoration into it, sends its damage and then drops the
// commit (QWaylandWindow::commit: "Buffer already committed, ignoring"), and
// the decoration counts as painted: the title bar keeps its old state on
// screen until it is next painted. On a busy machine (the title-bar test
// run 24 at a time) the main window kept an inactive title bar for as long
// as it was watched (20 s), its caret blinking: in about one start in ten on
// weston 14 with Qt 6.8 (Debian 13), in none of 120 on weston 10 with Qt 6.4
// (Debian 12), whose backing store has the same path.
//
// The workaround: once the change of activation has been delivered, the
// decoration is marked again (its window's title set to itself, which every
// Qt 6 answers so) and the window is painted at once. A paint takes a
// buffer that the compositor does not hold, so the decoration goes out with
// it. It can go when QtWayland paints a decoration only into a buffer it
// commits (not so up to 6.8, nor in its development branch of October 2024:
// QWaylandShmBackingStore::flush, QWaylandWindow::commit).

class QApplication;

namespace platform {

// Repaints, after each change of activation, every top-level window of `app`
// whose decoration Qt draws. For the Wayland desktop only.
void RepaintDecorationsOnActivation(QApplication& app);

} // namespace platform
