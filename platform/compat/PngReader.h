#pragma once

// A PNG read by Qt's built-in reader alone. Reading a file by name the usual
// way (QPixmap, or QImageReader guessing the format) first loads every
// image-format plugin installed (JPEG, GIF, ICO, ...) to let them claim it:
// about 0.5 MB of resident memory for nothing (bench/README.md, "Qt's own
// costs"). Used by DecodedIcon and OkButton; it goes with the last of them.

#include <QImage>
#include <QString>

namespace platform {

QImage ReadPng(const QString& path);

} // namespace platform
