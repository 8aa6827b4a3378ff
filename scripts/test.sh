#!/usr/bin/env bash
# Builds Vantorel and runs every test: the normal build (its tests include
# building the Debian package with dpkg-buildpackage, lintian and a second
# build that must give the same bytes), the same tests under
# AddressSanitizer + UndefinedBehaviorSanitizer, and short fuzzing runs.
# Installs whatever is missing first. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
log=$(mktemp)
trap 'rm -f "$log"' EXIT

scripts/install-deps.sh run test package

echo "== normal build"
cmake --preset default >/dev/null
cmake --build --preset default --parallel "$jobs"
ctest --preset default --parallel "$jobs" | tee -a "$log"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
cmake --preset asan >/dev/null
cmake --build --preset asan --parallel "$jobs"
ctest --preset asan --parallel "$jobs" | tee -a "$log"

if [[ -x fuzz/run.sh ]]; then
  echo "== fuzzing"
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz --parallel "$jobs"
  fuzz/run.sh build/fuzz "${FUZZ_SECONDS:-20}" | tee -a "$log"
fi

# One line for the whole run: every CTest test of both builds and every
# fuzz target (any failure has already stopped the script).
passed=$(grep -c '^ok ' "$log" || true)
for count in $(sed -n 's/.*tests failed out of \([0-9]*\)$/\1/p' "$log"); do
  passed=$((passed + count))
done
echo "summary: $passed passed, 0 failed"
