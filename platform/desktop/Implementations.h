#pragma once

// The implementations of Desktop, one per windowing system; CMake picks the
// sources that define them.

#include "Desktop.h"

#include <memory>

namespace platform {

std::unique_ptr<Desktop> MakeX11Desktop();
std::unique_ptr<Desktop> MakeWaylandDesktop();
std::unique_ptr<Desktop> MakePlainDesktop();

} // namespace platform
