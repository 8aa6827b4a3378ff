#include "Fonts.h"

#include "Scaling.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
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

QString InstalledFamily(const std::string& designFamily) {
    // The plain list of installed families: QFontDatabase::hasFamily would
    // run fontconfig's alias substitution for every missing name, which costs
    // more than the rest of building a window.
    static const QStringList installed = QFontDatabase::families();
    for (const QString& family : FontFamilies(designFamily)) {
        if (installed.contains(family, Qt::CaseInsensitive))
            return family;
    }
    return {};
}

QFont MakeFont(const FontSpec& wanted) {
    // Pick the family from the font database rather than asking a loaded
    // font what it resolved to: every font Qt loads (and every missing family
    // it searches fallbacks for) costs start-up time, and the design families
    // are never there.
    QFont font;
    const QString family = InstalledFamily(wanted.family);
    if (family.isEmpty())
        font.setFamilies(FontFamilies(wanted.family));
    else
        font.setFamily(family);
    font.setStyleHint(QFont::SansSerif);
    if (wanted.pixelSize > 0)
        font.setPixelSize(FallbackPixelSize(wanted.family, family, wanted.pixelSize));
    return font;
}

LineHeightMeter::LineHeightMeter(const FontSpec& loaded) : family_(InstalledFamily(loaded.family)) {
    if (!family_.isEmpty())
        face_ = QRawFont::fromFont(MakeFont(loaded));
}

double LineHeightMeter::Height(const FontSpec& font) const {
    const QFont made = MakeFont(font);
    if (family_.isEmpty() || !face_.isValid() || InstalledFamily(font.family) != family_ ||
        made.pixelSize() <= 0)
        return QFontMetricsF(made).height();
    // The same face at another size: its metrics come from the font file at
    // that size, with the rendering settings fontconfig gave the face.
    QRawFont sized = face_;
    sized.setPixelSize(made.pixelSize());
    return sized.ascent() + sized.descent();
}

ScopedApplicationFont::ScopedApplicationFont(const QFont& font) {
    if (!qApp)
        return;
    previous_ = QApplication::font();
    QApplication::setFont(font);
    changed_ = true;
}

ScopedApplicationFont::~ScopedApplicationFont() {
    if (changed_)
        QApplication::setFont(previous_);
}

} // namespace platform
