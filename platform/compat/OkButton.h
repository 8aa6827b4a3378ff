#pragma once

// The message box's OK button. Qt's standard button asks the style for its
// icon, and Fusion (Qt 6.4) reads its pictures by file name, which loads
// every image-format plugin installed (GIF, ICO, JPEG, ...) to let them claim
// the file: about 0.5 MB of resident memory at the first box (bench/
// README.md, "Qt's own costs"). So where the icon is known (Fusion without a
// themed icon, Qt below 6.5, whose Fusion has these pictures) or not shown
// at all, the button is made here with the same text and the same icon;
// elsewhere Qt makes it. tst_platform's okButtonIsLikeQts and
// fusionOkIconIsQts pin it to Qt's own button. Used by QtMessageBoxes::Show;
// delete this file, its .cpp and that call (box.addButton(QMessageBox::Ok)
// in its place) once Qt's button loads no plugins.

#include <QIcon>

class QAbstractButton;
class QMessageBox;

namespace platform {

// Adds the OK button to `box`: Qt's standard button, or one made like it
// (the same text and icon, the accept role).
QAbstractButton* AddOkButton(QMessageBox& box);

// The icon Qt 6.4's Fusion gives an OK button when the icon theme has none:
// Qt's own pictures, read as PNG with the format given. Null where they are
// missing.
QIcon FusionOkIcon();

} // namespace platform
