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
tmp=$(mktemp -d /tmp/vantorel-openbox-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$tmp/display" \
  >"$tmp/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do [ -s "$tmp/display" ] && break; sleep 0.05; done
[ -s "$tmp/display" ] || { echo "Xvfb did not start: $(cat "$tmp/xvfb.log")" >&2; exit 1; }
export DISPLAY=":$(tr -d '\n' <"$tmp/display")"
unset WAYLAND_DISPLAY QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_FONT_DPI \
  QT_SCALE_FACTOR_ROUNDING_POLICY QT_ENABLE_HIGHDPI_SCALING
# Qt takes its dots per inch from Xft.dpi, not from the X server.
echo "Xft.dpi: $dpi" | xrdb -merge -nocpp

HOME=$tmp XDG_CONFIG_HOME=$tmp/config openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.05
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id" ||
  { echo "openbox did not start: $(cat "$tmp/openbox.log")" >&2; exit 1; }

# In a private session bus, as on a desktop: without one, Qt's attempts to
# reach it leave libdbus's allocations behind (LeakSanitizer reports them).
export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$tmp
status=0
dbus-run-session -- "$@" || status=$?
exit $status
