#pragma once

// A message box that never grows wider than three quarters of its screen's
// free area, so that its frame always fits and the screen keeps a margin. Qt
// alone (6.4; not reported upstream) lets a box with a long line grow to 800
// pixels on a 1280-pixel screen and to the whole width of an 800-pixel one,
// frame not counted: tst_platform's messageBoxNeverFillsTheScreen fails
// without it. The text's width is capped instead, through the box's private
// child "qt_msgbox_label": Qt sizes the box from it and wraps the text; what
// it cannot wrap is cut on the right. Where Qt renames that child the cap
// silently does nothing, and that test fails. Used by QtMessageBoxes::Show;
// delete this file, its .cpp and the class name there when the test passes
// with a plain QMessageBox on the oldest Qt the program builds with.

#include <QMessageBox>

namespace platform {

class FittedMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CapTextWidth();
};

} // namespace platform
