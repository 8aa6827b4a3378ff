#!/usr/bin/env bash
# Builds Vantorel (installing what is missing) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh run
cmake --preset app >/dev/null
cmake --build --preset app --parallel "$(nproc)" --target vantorel

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  cat >&2 <<'MSG'
Vantorel is built (build/app/app/vantorel) but there is no display to show
its window on: neither DISPLAY nor WAYLAND_DISPLAY is set.
Run this from a desktop session, or over ssh with X forwarding (ssh -X), or
start a virtual one first, e.g.:  Xvfb :99 & DISPLAY=:99 scripts/run.sh
MSG
  exit 2
fi
exec build/app/app/vantorel
