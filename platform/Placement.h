#pragma once

// Where a window goes on its screen.

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace platform {

// The top left of a window's client area of `size`, framed by `frame` (the
// window manager's title bar and borders), so that the whole window is
// centred in `available` (the screen less its panels). A window wider or
// taller than that area is put at its left or top edge instead: its title
// bar then starts inside the area, at the top, where the user can reach it.
QPoint CentredOnScreen(const QRect& available, const QMargins& frame, const QSize& size);

} // namespace platform
