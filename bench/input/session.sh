# shellcheck shell=bash
# What both input benchmarks set up before they run: their program, built in
# the build folder when that is a CMake build, the tools they need, a private
# X session with openbox at 96 dpi, and a plain Qt environment (no platform
# theme, style, scale or accessibility from the caller). Source it, then:
#
#     input_bench_session BUILD TARGET [TOOL...]
#
# leaves the program's path in $bench and the session's folder in $work.
input_bench_session() {
  local target=$2 tool
  build=$(cd "$1" && pwd)
  if [[ -f $build/CMakeCache.txt ]]; then
    cmake --build "$build" --target "$target" >/dev/null
  fi
  bench=$build/bench/input/$target
  [[ -x $bench ]] || { echo "missing $bench: build the target $target" >&2; exit 2; }
  for tool in Xvfb openbox xrdb xprop "${@:3}"; do
    command -v "$tool" >/dev/null || { echo "missing $tool: scripts/install-deps.sh test bench" >&2; exit 2; }
  done

  # shellcheck source=scripts/lib/x-session.sh
  source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/x-session.sh"
  x_session_workdir
  x_session_start "$work" 96

  unset WAYLAND_DISPLAY QT_LINUX_ACCESSIBILITY_ALWAYS_ON QT_SCALE_FACTOR \
    QT_FONT_DPI QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE
  export QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 LANG=C.UTF-8 XDG_RUNTIME_DIR=$work HOME=$work
}
