#!/usr/bin/env bash
# Runs a command in a private X server (Xvfb) with the openbox window manager
# at a given density, for tests that need a real window manager's answer
# (maximising a window, for one) but drive the program from inside.
#
#     under_openbox.sh DPI COMMAND [ARGS...]
#
# The command's exit status is the script's. Everything it started is ended.
set -euo pipefail
dpi=$1
shift
source "$(dirname "$0")/../../scripts/lib/x-session.sh"
x_session_workdir
unset WAYLAND_DISPLAY QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_FONT_DPI \
  QT_SCALE_FACTOR_ROUNDING_POLICY QT_ENABLE_HIGHDPI_SCALING
x_session_start "$work" "$dpi"

# In a private session bus, as on a desktop: without one, Qt's attempts to
# reach it leave libdbus's allocations behind (LeakSanitizer reports them).
export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work
status=0
dbus-run-session -- "$@" || status=$?
exit $status
