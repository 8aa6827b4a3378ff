#!/usr/bin/env bash
# Builds Vantorel (installing what is missing) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh run
cmake --preset app >/dev/null
cmake --build --preset app --parallel "$(nproc)" --target vantorel

# The program checks for itself whether Qt can open a window here (an X
# server at DISPLAY, a Wayland compositor at WAYLAND_DISPLAY); when none
# answers it says why and exits with status 2.
exec build/app/app/vantorel
