#!/usr/bin/env bash
# Enter with a 1 MB text in each box against the same path with a short text.
#
# Usage: bench/input/run.sh <build-dir> [repetitions] [size-in-bytes]
#
# Runs vantorel_input_bench under a private Xvfb (96 dpi) with openbox, twice:
# once as a plain desktop, once with the accessibility bus up and Qt's
# accessibility switched on, as under a screen reader. Prints, per case, the
# medians of the time from the Enter to the answer being painted (the message
# box, or the cost label for a converted value) for the huge and for the short
# text, and their ratio. Setting the huge text into the box is not timed.
# Needs: scripts/install-deps.sh test bench
set -euo pipefail

if [[ -z ${VANTOREL_BENCH_SESSION:-} ]]; then
  VANTOREL_BENCH_SESSION=1 exec dbus-run-session -- "$0" "$@"
fi

build=${1:?usage: $0 <build-dir> [repetitions] [size-in-bytes]}
reps=${2:-5}
size=${3:-1048576}
# shellcheck source=bench/input/session.sh
source "$(dirname "$0")/session.sh"
input_bench_session "$build" vantorel_input_bench dbus-run-session

echo "Display $DISPLAY, $size bytes, medians of $reps, huge and short interleaved"
echo
echo "Plain desktop:"
"$bench" --repetitions "$reps" --size "$size" 2>>"$work/bench.log"

echo
echo "Accessibility bus up, Qt accessibility on:"
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/a11y.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  xprop -root AT_SPI_BUS 2>/dev/null | grep -q "unix:" && break
  sleep 0.1
done
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$bench" --repetitions "$reps" --size "$size" \
  2>>"$work/bench.log"
