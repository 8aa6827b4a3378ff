#pragma once

// Qt's own accessible interface for a line edit has two faults that screen
// readers trip over, both measured on Qt 6.4 (Debian 12):
//   - attributes() reports an empty run at every offset, and Orca, which
//     reads a box's value run by run, drops its last character ("69." for
//     "69.9"); Qt 6.8 reports whole runs;
//   - characterRect() ignores the box's scrolling and text margins, so a
//     character is not found where it is drawn (offsetAtPoint() at its
//     left part answers another offset).
// Without this interface tst_accessibility's boxesAreReadWhole fails on Qt
// 6.4 at both (the run check, and with that skipped, the offsetAtPoint
// check). It is installed on every Qt version until that test passes
// without it on the newest Qt that CI runs (6.8, Debian 13: not yet
// measured); then delete this file, its .cpp and the line in
// Accessibility.cpp's factory that makes it.

class QAccessibleInterface;

namespace platform {

class TEdit;

// The interface for `edit`, owned by Qt's accessibility cache.
QAccessibleInterface* MakeLineEditAccessible(TEdit* edit);

} // namespace platform
