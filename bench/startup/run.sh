#!/usr/bin/env bash
# Start-up comparison of Vantorel against a bare Qt window (one QWidget with
# one QLabel, built in the same tree with the same flags).
#
# Usage: bench/startup/run.sh <build-dir> [runs]
#
# Twice: on X11 (a private Xvfb with openbox) and on Wayland (a private
# weston, headless). Each time, each program is run <runs> times (20 by
# default), interleaved, after one discarded warm-up run each. One run is
# vantorel_startup_probe: it forks and execs the program, times it until its
# main window is mapped and viewable (from X structure events), closes the
# window with WM_DELETE_WINDOW as a window manager would, and takes the peak
# resident set size from wait4() (the figure GNU time prints as "Maximum
# resident set size"). Both programs are started, found and ended the same way.
#
# On Wayland one run is wayland_probe.py: it times the program from exec to
# its first frame committed (from weston's protocol log), stops it and takes
# its peak RSS from wait4() the same way.
#
# Prints the medians and the ratios vantorel / bare; the target is at most
# 1.05 for both. The CPU time the program had used when its window appeared
# is printed too: it is steadier than the wall-clock time on a busy machine
# and tells work from waiting. Also prints a hyperfine run of the whole
# start-show-close-exit cycle and a /usr/bin/time -v cross-check of the peak
# RSS.
# Needs: scripts/install-deps.sh bench
set -euo pipefail

# A private session bus, as on a desktop: without one, the first Qt program to
# look for the accessibility bus would autolaunch a session bus of its own
# and leave it behind for the runs that follow.
if [[ -z ${VANTOREL_BENCH_SESSION:-} ]]; then
  VANTOREL_BENCH_SESSION=1 exec dbus-run-session -- "$0" "$@"
fi

build=${1:?usage: $0 <build-dir> [runs]}
runs=${2:-20}
build=$(cd "$build" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
if [[ -f $build/CMakeCache.txt ]]; then
  # Bring the three programs up to date in that build, with its flags.
  cmake --build "$build" --target vantorel vantorel_bare_window vantorel_startup_probe >/dev/null
fi
app=$build/app/vantorel
bare=$build/bench/startup/vantorel_bare_window
probe=$build/bench/startup/vantorel_startup_probe
for exe in "$app" "$bare" "$probe"; do
  if [[ ! -x $exe ]]; then
    echo "missing $exe: build the targets vantorel, vantorel_bare_window and" \
      "vantorel_startup_probe in $build first" >&2
    exit 2
  fi
done
for tool in Xvfb openbox xrdb xprop dbus-run-session weston weston-debug; do
  command -v "$tool" >/dev/null || { echo "missing $tool: scripts/install-deps.sh test bench" >&2; exit 2; }
done

# Private X server on a display it picks itself, at 96 dpi.
source "$here/../../scripts/lib/x-session.sh"
x_session_workdir
x_session_start "$work" 96

# The same environment for both programs: the session bus above, no
# accessibility switched on, C locale with UTF-8.
# No platform is forced: with DISPLAY set and no WAYLAND_DISPLAY, Qt picks
# xcb by itself, and the program runs its own display check as it does for a
# user.
unset WAYLAND_DISPLAY QT_QPA_PLATFORM QT_LINUX_ACCESSIBILITY_ALWAYS_ON QT_SCALE_FACTOR \
  QT_FONT_DPI QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE XDG_SESSION_TYPE
export LC_ALL=C.UTF-8 LANG=C.UTF-8 XDG_RUNTIME_DIR=$work HOME=$work

one() { # <title> <program> -> "shown_ms maxrss_kb cpu_ms"
  local out
  out=$("$probe" "$1" 30 -- "$2" 2>>"$work/programs.log")
  out=${out//shown_ms=/}
  out=${out//maxrss_kb=/}
  out=${out//cpu_ms=/}
  echo "${out% exit=*}"
}

median() { # <file> <column>
  sort -g -k"$2,$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END {
    if (NR % 2) print v[(NR + 1) / 2]; else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
range() { sort -g -k"$2,$2" "$1" | awk -v c="$2" 'NR == 1 { lo = $c } { hi = $c } END { print lo "-" hi }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
verdict() { awk -v r="$1" 'BEGIN { print (r <= 1.05 ? "within" : "OVER") }'; }

# measure <name> <run command for one program: title program> -> fills
# $work/<name>-app.txt and $work/<name>-bare.txt
measure() {
  local name=$1 run=$2
  "$run" "Vantorel" "$app" >/dev/null
  "$run" "Bare window" "$bare" >/dev/null
  : >"$work/$name-app.txt"
  : >"$work/$name-bare.txt"
  for i in $(seq "$runs"); do
    if ((i % 2)); then
      "$run" "Vantorel" "$app" >>"$work/$name-app.txt"
      "$run" "Bare window" "$bare" >>"$work/$name-bare.txt"
    else
      "$run" "Bare window" "$bare" >>"$work/$name-bare.txt"
      "$run" "Vantorel" "$app" >>"$work/$name-app.txt"
    fi
  done
}

# report <name> <what the time is until>
report() {
  local a=$work/$1-app.txt b=$work/$1-bare.txt
  local app_ms bare_ms app_kb bare_kb app_cpu bare_cpu ratio_ms ratio_kb
  app_ms=$(median "$a" 1) bare_ms=$(median "$b" 1)
  app_kb=$(median "$a" 2) bare_kb=$(median "$b" 2)
  app_cpu=$(median "$a" 3) bare_cpu=$(median "$b" 3)
  ratio_ms=$(ratio "$app_ms" "$bare_ms") ratio_kb=$(ratio "$app_kb" "$bare_kb")
  echo
  printf "%-30s %12s %12s %10s\n" "$1" "vantorel" "bare window" "ratio"
  printf "%-30s %12s %12s %10s\n" "exec to $2, ms" "$app_ms" "$bare_ms" "$ratio_ms"
  printf "%-30s %12s %12s %10s\n" "  (range)" "$(range "$a" 1)" "$(range "$b" 1)" ""
  printf "%-30s %12s %12s %10s\n" "peak RSS, kB" "$app_kb" "$bare_kb" "$ratio_kb"
  printf "%-30s %12s %12s %10s\n" "  (range)" "$(range "$a" 2)" "$(range "$b" 2)" ""
  printf "%-30s %12s %12s %10s\n" "CPU used until then, ms" "$app_cpu" "$bare_cpu" \
    "$(ratio "$app_cpu" "$bare_cpu")"
  echo "$1: start-up time ratio $ratio_ms: $(verdict "$ratio_ms") the 1.05 target"
  echo "$1: peak RSS ratio $ratio_kb: $(verdict "$ratio_kb") the 1.05 target"
}

echo "X11 on display $DISPLAY, Wayland on a headless weston;" \
  "$runs runs each, interleaved, after one warm-up run each"
measure x11 one

# Wayland: a private weston (headless: no screen, no input) with its
# protocol logger, which the probe reads.
cat >"$work/weston.ini" <<'INI'
[core]
idle-time=0
[shell]
panel-position=none
locking=false
[input-method]
path=
INI
weston --backend=headless-backend.so --socket=bench-wayland --width=1280 --height=1024 \
  --config="$work/weston.ini" --debug >"$work/weston.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -S $work/bench-wayland ]] && break; sleep 0.1; done
[[ -S $work/bench-wayland ]] || { echo "weston did not start" >&2; cat "$work/weston.log" >&2; exit 1; }
WAYLAND_DISPLAY=bench-wayland weston-debug proto >"$work/proto.log" 2>&1 &
pids+=($!)
sleep 0.5
one_wayland() { # <title> <program> -> "shown_ms maxrss_kb cpu_ms"
  local out
  out=$(env -u DISPLAY WAYLAND_DISPLAY=bench-wayland /usr/bin/python3 \
    "$here/wayland_probe.py" "$1" 30 "$work/proto.log" -- "$2" 2>>"$work/programs.log")
  out=${out//shown_ms=/}
  out=${out//maxrss_kb=/}
  out=${out//cpu_ms=/}
  echo "${out% exit=*}"
}
measure wayland one_wayland

report x11 "window mapped"
report wayland "first frame"
echo

if [[ -x /usr/bin/time ]]; then
  echo
  echo "Cross-check with /usr/bin/time -v (one run each, same start and close):"
  for pair in "Vantorel|$app" "Bare window|$bare"; do
    title=${pair%%|*}
    "$probe" "$title" 30 -- /usr/bin/time -v -o "$work/time.txt" "${pair#*|}" \
      >/dev/null 2>>"$work/programs.log"
    printf "  %-12s %s\n" "$title:" "$(grep 'Maximum resident set size' "$work/time.txt" | sed 's/^[[:space:]]*//')"
  done
fi

if command -v hyperfine >/dev/null; then
  echo
  echo "hyperfine, the whole cycle (exec, window shown, closed, process exited):"
  hyperfine -N --style basic --warmup 2 --runs "$runs" \
    -n vantorel "$probe Vantorel 30 -- $app" \
    -n "bare window" "$probe 'Bare window' 30 -- $bare" 2>&1 | sed 's/^/  /'
fi
