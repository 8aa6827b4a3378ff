#pragma once

// Fonts named by their design family. The designs use Windows bitmap fonts
// ("MS Sans Serif", "System") that Linux does not have; each family is tried
// first and then free fonts Debian ships, in order, so the look is close and
// the same on every machine that has fonts-liberation2 or fonts-dejavu-core.

#include "Layout.h"

#include <QFont>
#include <QStringList>

namespace platform {

// The design family followed by its fallbacks.
QStringList FontFamilies(const std::string& designFamily);

// A font of the given family at spec.pixelSize pixels (logical pixels).
QFont MakeFont(const FontSpec& spec);

} // namespace platform
