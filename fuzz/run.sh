#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a given number of seconds each,
# starting from a copy of its seed corpus (the committed corpus is never
# written). Targets run side by side as far as the machine's cores allow.
# Exits non-zero when any target finds a crash, a sanitizer report, a
# violated property, a timeout or a leak.
#
#   fuzz/run.sh <fuzz-build-dir> <seconds>
set -euo pipefail

if [[ $# -ne 2 ]]; then
  echo "usage: $0 <fuzz-build-dir> <seconds>" >&2
  exit 2
fi
build=$1
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
targets=(fuzz_parse_strict fuzz_parse_locale fuzz_format_fixed fuzz_convert fuzz_differential)

for t in "${targets[@]}"; do
  if [[ ! -x "$build/fuzz/$t" ]]; then
    echo "fuzz/run.sh: $build/fuzz/$t is missing; build the fuzz preset first" >&2
    exit 2
  fi
done

# Sanitizer reports with file and line: the symbolizer of the clang that
# built the targets, else the first one on PATH.
if [[ -z "${ASAN_SYMBOLIZER_PATH:-}" ]]; then
  symbolizer=$(clang++ -print-prog-name=llvm-symbolizer 2>/dev/null || true)
  [[ -x "$symbolizer" ]] || symbolizer=$(command -v llvm-symbolizer || true)
  [[ -n "$symbolizer" ]] && export ASAN_SYMBOLIZER_PATH=$symbolizer
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/vantorel-fuzz.XXXXXX")
keep=0
cleanup() { [[ $keep -eq 1 ]] || rm -rf "$work"; }
trap cleanup EXIT

# Leave a core for the rest of the machine; one target per core otherwise.
cores=$(nproc)
parallel=$(( cores > 1 ? cores - 1 : 1 ))
(( parallel > ${#targets[@]} )) && parallel=${#targets[@]}

# Long digit strings (beyond the 4933 digits where extended overflows) need
# inputs larger than libFuzzer's default limit. Each target prints its
# verdict line as soon as it ends; the details of a failure follow at the end.
run_one() {
  local t=$1
  mkdir -p "$work/$t/corpus" "$work/$t/artifacts"
  cp -r "$here/corpus/$t/." "$work/$t/corpus/"
  local rc=0
  "$build/fuzz/$t" -max_total_time="$seconds" -max_len=12000 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/$t/artifacts/" \
    "$work/$t/corpus" >"$work/$t/log" 2>&1 || rc=$?
  local runs artifacts
  runs=$(grep -m1 -o 'stat::number_of_executed_units: [0-9]*' "$work/$t/log" | grep -o '[0-9]*$' || echo '?')
  artifacts=$(find "$work/$t/artifacts" -type f | wc -l)
  if [[ $rc -ne 0 || $artifacts -ne 0 ]]; then
    echo "FAIL $t (exit $rc, $runs runs, $artifacts artifacts)"
    echo 1 >"$work/$t/failed"
  else
    echo "ok   $t ($runs runs in ${seconds}s)"
    echo 0 >"$work/$t/failed"
  fi
}

echo "fuzzing ${#targets[@]} targets for ${seconds}s each, $parallel at a time"
pids=()
for t in "${targets[@]}"; do
  run_one "$t" &
  pids+=($!)
  while (( $(jobs -rp | wc -l) >= parallel )); do
    wait -n || true
  done
done
wait "${pids[@]}" || true

failed=0
for t in "${targets[@]}"; do
  # A target whose verdict is missing did not finish: that is a failure too.
  if [[ "$(cat "$work/$t/failed" 2>/dev/null || echo 1)" != 0 ]]; then
    failed=1
    [[ -f "$work/$t/failed" ]] || echo "FAIL $t (no verdict)"
    echo "-- $t:"
    grep -E -A3 'property violated|ERROR:|runtime error|SUMMARY' "$work/$t/log" | head -40 || true
    find "$work/$t/artifacts" -type f -printf '  artifact: %p\n'
  fi
done

if [[ $failed -ne 0 ]]; then
  keep=1
  echo "fuzz logs and artifacts kept in $work" >&2
  exit 1
fi
