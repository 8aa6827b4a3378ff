#pragma once

// The implementations of Desktop, one per windowing system, each in its own
// folder (x11/, wayland/, plain/) and listed in platform/CMakeLists.txt;
// only Desktop::For() makes them.

#include "Desktop.h"

#include <memory>

namespace platform {

std::unique_ptr<Desktop> MakeX11Desktop();
std::unique_ptr<Desktop> MakeWaylandDesktop();
std::unique_ptr<Desktop> MakePlainDesktop();

} // namespace platform
