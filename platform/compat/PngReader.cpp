/*
 * Decodes a file as PNG whatever its suffix; failure gives a null image.
 */
#include "PngReader.h"

#include <QImageReader>

namespace platform {

QImage ReadPng(const QString& path) {
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

} // namespace platform
