#include "Fonts.h"

#include "Scaling.h"

#include <QFontInfo>
#include <algorithm>

namespace platform {

QStringList FontFamilies(const std::string& designFamily) {
    QStringList families;
    if (!designFamily.empty())
        families << QString::fromStdString(designFamily);
    for (const char* fallback : {"Liberation Sans", "DejaVu Sans", "sans-serif"}) {
        if (!families.contains(QLatin1String(fallback)))
            families << QLatin1String(fallback);
    }
    return families;
}

int FallbackPixelSize(const std::string& designFamily, const QString& resolvedFamily,
                      int designPixelSize) {
    if (designFamily != "MS Sans Serif" || resolvedFamily == QLatin1String("MS Sans Serif"))
        return designPixelSize;
    // Width of the design's texts in the fallback at the same size, relative
    // to MS Sans Serif: about 15/13 for Liberation Sans (Arial's metrics),
    // 15/12 for the wider DejaVu Sans.
    const int numerator = resolvedFamily == QLatin1String("DejaVu Sans") ? 12 : 13;
    return std::max(1, MulDivRound(designPixelSize, numerator, 15));
}

QFont MakeFont(const FontSpec& spec) {
    QFont font;
    font.setFamilies(FontFamilies(spec.family));
    font.setStyleHint(QFont::SansSerif);
    if (spec.pixelSize > 0) {
        font.setPixelSize(spec.pixelSize);
        font.setPixelSize(FallbackPixelSize(spec.family, QFontInfo(font).family(), spec.pixelSize));
    }
    return font;
}

} // namespace platform
