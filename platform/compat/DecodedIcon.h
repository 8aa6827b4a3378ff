#pragma once

// The application icon's pixels, decoded by the build and embedded beside the
// PNG (resources/CMakeLists.txt writes "<picture>.pixels"), so that start-up
// decodes no PNG before the first frame: 0.29 to 0.30 M instructions fewer to it, and about 180 kB
// less peak memory (bench/ README.md, the start-up table's "icon from pixels embedded by the
// build"). Installed in TApplication's constructor, which falls back to ReadPng(); delete this
// file, its .cpp, that call and the build's .pixels step when the figure no longer matters.

#include <QImage>
#include <QString>

namespace platform {

// The pixels embedded beside the picture at `path`: the width and the
// height, then the premultiplied ARGB pixels, all 32-bit little-endian.
// Null when there are none or they do not fit their size.
QImage EmbeddedPixels(const QString& path);

} // namespace platform
