/*
 * Finds the embedded resource, checks its form and size, then copies its pixels row by row into a
 * new image.
 */
#include "DecodedIcon.h"

#include <QResource>
#include <QtEndian>

namespace platform {

QImage EmbeddedPixels(const QString& path) {
    const QResource resource(path + QStringLiteral(".pixels"));
    // The stored bytes are read directly, so compressed ones are refused; the header alone takes
    // 8.
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression ||
        resource.size() < 8)
        return {};
    const auto* bytes = reinterpret_cast<const uchar*>(resource.data());
    const quint32 width = qFromLittleEndian<quint32>(bytes);
    const quint32 height = qFromLittleEndian<quint32>(bytes + 4);
    // The exact match keeps the copy loop inside the resource: 2 x 2 pixels need 8 + 16 = 24
    // bytes.
    if (width == 0 || height == 0 || width > 1024 || height > 1024 ||
        static_cast<quint64>(resource.size()) != 8 + quint64(width) * height * 4)
        return {};
    QImage image(static_cast<int>(width), static_cast<int>(height),
                 QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    const uchar* pixel = bytes + 8;
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x, pixel += 4)
            row[x] = qFromLittleEndian<quint32>(pixel);
    }
    return image;
}

} // namespace platform
