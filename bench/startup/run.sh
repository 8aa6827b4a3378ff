#!/usr/bin/env bash
# Start-up comparison of Vantorel against two references built in the same
# tree with the same flags: a bare Qt window (one QWidget with one QLabel:
# what Qt itself costs) and the program's two windows written plainly with
# stock Qt widgets (plain_form.cpp: what the content costs).
#
# Usage: bench/startup/run.sh <build-dir> [rounds]
#
# With 0 rounds only the instruction counts are taken. VANTOREL_BENCH_KEEP=DIR
# keeps the raw figures (runs.txt, instructions.txt) in DIR.
#
# Twice: on X11 (a private Xvfb with openbox, 96 dpi) and on Wayland (a
# private weston, headless). Each round runs the three programs once each,
# in an order that rotates from round to round, after one discarded warm-up
# run each; <rounds> is 60 by default. One run times the program from exec to
# its first frame: on X11 the first drawing into its window reported by the X
# DAMAGE extension (vantorel_startup_probe), on Wayland its first buffer
# committed, from weston's protocol log (wayland_probe.py). Each probe lets
# the program run 200 ms past that frame, then closes it (WM_DELETE_WINDOW on
# X11, SIGTERM on Wayland, where no one but the compositor may close a
# window) and takes its peak resident set size from wait4() (the figure GNU
# time prints as "Maximum resident set size").
#
# Then each program runs once per platform under callgrind, which counts the
# instructions until its first call of QBackingStore::flush (the first frame
# handed to the windowing system): a figure without noise.
#
# stats.py prints one table: per program the medians of the time to the first
# frame, the peak RSS and the CPU time used until the frame, each with a
# distribution-free 95 % interval, and the instruction count; per pair of
# programs the median of the paired per-round ratios with its interval and
# the ratio of the instruction counts.
#
# No platform is forced: with DISPLAY set and no WAYLAND_DISPLAY Qt picks
# xcb by itself, as it does for a user; on Wayland DISPLAY is unset.
# Needs: scripts/install-deps.sh test bench (and valgrind for the counts).
set -euo pipefail

# A private session bus, as on a desktop: without one, the first Qt program to
# look for the accessibility bus would autolaunch a session bus of its own
# and leave it behind for the runs that follow.
if [[ -z ${VANTOREL_BENCH_SESSION:-} ]]; then
  VANTOREL_BENCH_SESSION=1 exec dbus-run-session -- "$0" "$@"
fi

build=${1:?usage: $0 <build-dir> [rounds]}
rounds=${2:-60}
build=$(cd "$build" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
if [[ -f $build/CMakeCache.txt ]]; then
  # Bring the programs up to date in that build, with its flags.
  cmake --build "$build" --target vantorel vantorel_bare_window vantorel_plain_form \
    vantorel_startup_probe >/dev/null
fi
declare -A exe=(
  [vantorel]=$build/app/vantorel
  [plain]=$build/bench/startup/vantorel_plain_form
  [bare]=$build/bench/startup/vantorel_bare_window
)
declare -A title=([vantorel]=Vantorel [plain]=Vantorel [bare]="Bare window")
probe=$build/bench/startup/vantorel_startup_probe
for f in "${exe[@]}" "$probe"; do
  if [[ ! -x $f ]]; then
    echo "missing $f: build the targets vantorel, vantorel_bare_window," \
      "vantorel_plain_form and vantorel_startup_probe in $build first" >&2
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

# The same environment for all three: the session bus above, no
# accessibility switched on, C locale with UTF-8.
unset WAYLAND_DISPLAY QT_QPA_PLATFORM QT_LINUX_ACCESSIBILITY_ALWAYS_ON QT_SCALE_FACTOR \
  QT_FONT_DPI QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE XDG_SESSION_TYPE
export LC_ALL=C.UTF-8 LANG=C.UTF-8 XDG_RUNTIME_DIR=$work HOME=$work
x_display=$DISPLAY
programs=(vantorel plain bare)

one_x11() { # <program> -> "ms kb cpu"
  local out
  out=$("$probe" "${title[$1]}" 30 -- "${exe[$1]}" 2>>"$work/programs.log")
  out=${out//shown_ms=/}
  out=${out//maxrss_kb=/}
  out=${out//cpu_ms=/}
  echo "${out% exit=*}"
}
one_wayland() { # <program> -> "ms kb cpu"
  local out
  out=$(env -u DISPLAY WAYLAND_DISPLAY=bench-wayland /usr/bin/python3 \
    "$here/wayland_probe.py" "${title[$1]}" 30 "$work/proto.log" -- "${exe[$1]}" \
    2>>"$work/programs.log")
  out=${out//shown_ms=/}
  out=${out//maxrss_kb=/}
  out=${out//cpu_ms=/}
  echo "${out% exit=*}"
}

# measure <platform> <run function>: appends to $work/runs.txt
measure() {
  local platform=$1 run=$2 p i k line
  ((rounds > 0)) || return 0
  for p in "${programs[@]}"; do "$run" "$p" >/dev/null; done
  for ((i = 0; i < rounds; i++)); do
    for ((k = 0; k < ${#programs[@]}; k++)); do
      p=${programs[$(((i + k) % ${#programs[@]}))]}
      # Every other round runs backwards, so each program follows each other.
      if ((i / ${#programs[@]} % 2)); then
        p=${programs[$(((i + ${#programs[@]} - k) % ${#programs[@]}))]}
      fi
      line=$("$run" "$p")
      echo "$platform $i $p $line" >>"$work/runs.txt"
    done
  done
}

# count <platform> <program>: instructions until the first QBackingStore::flush
count() {
  local platform=$1 p=$2 pid n
  rm -f "$work"/cg.*
  if [[ $platform == wayland ]]; then
    env -u DISPLAY WAYLAND_DISPLAY=bench-wayland valgrind --tool=callgrind --dump-instr=no \
      --dump-before='QBackingStore::flush*' --callgrind-out-file="$work/cg.%p" "${exe[$p]}" \
      >/dev/null 2>>"$work/callgrind.log" &
  else
    valgrind --tool=callgrind --dump-instr=no --dump-before='QBackingStore::flush*' \
      --callgrind-out-file="$work/cg.%p" "${exe[$p]}" >/dev/null 2>>"$work/callgrind.log" &
  fi
  pid=$!
  for _ in $(seq 600); do [[ -s $work/cg.$pid.1 ]] && break; sleep 0.1; done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  n=$(awk '/^totals:/ { print $2 }' "$work/cg.$pid.1" 2>/dev/null || true)
  [[ -n $n ]] && echo "$platform $p $n" >>"$work/instructions.txt"
}

: >"$work/runs.txt"
: >"$work/instructions.txt"
echo "$rounds rounds of the three programs on X11 (display $DISPLAY, 96 dpi, openbox)" \
  "and on Wayland (headless weston), after one warm-up run each"
measure x11 one_x11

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
measure wayland one_wayland

if command -v valgrind >/dev/null; then
  for p in "${programs[@]}"; do
    DISPLAY=$x_display count x11 "$p"
    count wayland "$p"
  done
else
  echo "valgrind is missing: no instruction counts" >&2
fi

/usr/bin/python3 "$here/stats.py" "$work/runs.txt" "$work/instructions.txt"
if [[ -n ${VANTOREL_BENCH_KEEP:-} ]]; then
  cp "$work/runs.txt" "$work/instructions.txt" "$VANTOREL_BENCH_KEEP/"
fi
