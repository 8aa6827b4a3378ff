#!/usr/bin/env bash
# Builds Vantorel and runs every test: the normal build, the same tests under
# AddressSanitizer + UndefinedBehaviorSanitizer, and short fuzzing runs.
# Installs whatever is missing first. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/install-deps.sh run test

echo "== normal build"
cmake --preset default >/dev/null
cmake --build --preset default --parallel "$jobs"
ctest --preset default --parallel "$jobs"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
cmake --preset asan >/dev/null
cmake --build --preset asan --parallel "$jobs"
ctest --preset asan --parallel "$jobs"

if [[ -x fuzz/run.sh ]]; then
  echo "== fuzzing"
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz --parallel "$jobs"
  fuzz/run.sh build/fuzz "${FUZZ_SECONDS:-20}"
fi
echo "== all tests passed"
