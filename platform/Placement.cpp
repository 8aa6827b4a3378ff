/*
 * Centres the window together with its frame, then steps in by the frame to reach the client
 * corner.
 */
#include "Placement.h"

#include <algorithm>

namespace platform {

QPoint CentredOnScreen(const QRect& available, const QMargins& frame, const QSize& size) {
    const int outerWidth = frame.left() + size.width() + frame.right();
    const int outerHeight = frame.top() + size.height() + frame.bottom();
    // Width 1000, outer 800 with a 3-pixel frame: left 100, client at 103.
    const int left = available.left() + std::max(0, (available.width() - outerWidth) / 2);
    const int top = available.top() + std::max(0, (available.height() - outerHeight) / 2);
    return {left + frame.left(), top + frame.top()};
}

} // namespace platform
