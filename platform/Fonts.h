#pragma once

// Fonts named by their design family. The designs use Windows bitmap fonts
// ("MS Sans Serif", "System") that Linux does not have; each family is tried
// first and then free fonts Debian ships, in order, so the look is close and
// the same on every machine that has fonts-liberation2 or fonts-dejavu-core.

#include "Layout.h"

#include <QFont>
#include <QRawFont>
#include <QStringList>

namespace platform {

// The design family followed by its fallbacks.
QStringList FontFamilies(const std::string& designFamily);

// A font of the given family at wanted.pixelSize pixels (logical pixels), the
// design's character height. When "MS Sans Serif" is not there, the fallback
// is made smaller: its glyphs are wider than MS Sans Serif's at the same
// height, and at the full size the layout's texts would overrun the widths
// they were laid out in ("At a price per litre of" would run under its box).
// The factor makes the fallback's text widths those of the design
// (Liberation Sans at 13 px sets the labels in the widths MS Sans Serif
// takes at 15 px).
QFont MakeFont(const FontSpec& wanted);

// Line heights (ascent plus descent, unrounded, as QFontMetricsF::height()
// gives them) of fonts made by MakeFont, taken where it can from the face of
// one font that is loaded anyway, resized: that asks fontconfig nothing,
// where every QFont of another size Qt loads costs a fontconfig query and a
// face of its own. A font of another family is measured the ordinary way.
class LineHeightMeter {
public:
    // Loads `loaded`, the font the measuring is done with.
    explicit LineHeightMeter(const FontSpec& loaded);
    // The line height of MakeFont(font).
    double Height(const FontSpec& font) const;

private:
    QString family_; // the installed family `loaded` resolved to; empty: none
    QRawFont face_;
};

// Makes `font` the application's default font while it lives, and puts the
// previous one back after. Qt lays out an edit box's (empty) text in the
// default font while it constructs the box, before the box's own font is
// known, which loads the default font (and its fallbacks) just for that:
// with a font that is loaded anyway as the default, creating a window's
// controls loads no font the window does not use. Before the event loop
// runs (when the windows are built) the change is sent to no widget.
class ScopedApplicationFont {
public:
    explicit ScopedApplicationFont(const QFont& font);
    ~ScopedApplicationFont();
    ScopedApplicationFont(const ScopedApplicationFont&) = delete;
    ScopedApplicationFont& operator=(const ScopedApplicationFont&) = delete;

private:
    QFont previous_;
    bool changed_ = false;
};

// The first of `designFamily` and its fallbacks that is installed; empty when
// none is (the font then falls back through fontconfig's generic sans-serif).
QString InstalledFamily(const std::string& designFamily);

// The pixel size MakeFont uses for `designPixelSize` of `designFamily` when
// the font found is `resolvedFamily`.
int FallbackPixelSize(const std::string& designFamily, const QString& resolvedFamily,
                      int designPixelSize);

} // namespace platform
