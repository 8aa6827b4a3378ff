#!/usr/bin/env bash
# A huge paste into a box and many "Error" boxes, under a private Xvfb
# (96 dpi) with openbox: the event loop's hold-ups and the memory kept.
#
# Usage: bench/input/paste.sh <build-dir> [paste-bytes...] [--boxes N]
#   with neither: 10 MB and 100 MB pastes, then 2000 boxes; with only
#   --boxes, only the boxes. PASTE_REPETITIONS (default 5) sets the
#   repetitions of each paste measurement (with a box that takes the whole
#   paste, each event takes about a second per 10 MB: use 1 there).
# Needs: scripts/install-deps.sh test bench
set -euo pipefail

build=${1:?usage: $0 <build-dir> [paste-bytes...] [--boxes N]}
shift
sizes=()
boxes=
while (($#)); do
  case $1 in
    --boxes) boxes=$2; shift 2 ;;
    *) sizes+=("$1"); shift ;;
  esac
done
if ((${#sizes[@]} == 0)) && [[ -z $boxes ]]; then
  sizes=(10485760 104857600)
  boxes=2000
fi
boxes=${boxes:-0}
# shellcheck source=bench/input/session.sh
source "$(dirname "$0")/session.sh"
input_bench_session "$build" vantorel_paste_bench

for size in "${sizes[@]+"${sizes[@]}"}"; do
  echo "Paste of $size bytes, display $DISPLAY:"
  "$bench" --paste "$size" --repetitions "${PASTE_REPETITIONS:-5}" 2>>"$work/bench.log"
  echo
done
if ((boxes > 0)); then
  echo "$boxes \"Error\" boxes:"
  "$bench" --boxes "$boxes" 2>>"$work/bench.log"
fi
