#include "Fonts.h"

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

QFont MakeFont(const FontSpec& spec) {
    QFont font;
    font.setFamilies(FontFamilies(spec.family));
    font.setStyleHint(QFont::SansSerif);
    if (spec.pixelSize > 0)
        font.setPixelSize(spec.pixelSize);
    return font;
}

} // namespace platform
