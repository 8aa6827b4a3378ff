#!/usr/bin/env bash
# CI's arm64 stages, in arm64 Debian 12 roots under qemu-user, made fresh
# for this run from this machine's own apt sources:
#   1. the package built as a build daemon builds it (package-in-clean-root.sh:
#      dpkg-buildpackage as a normal user, its core and offscreen widget tests,
#      the replay of the golden Convert and FormatFixed results among them;
#      then lintian --pedantic, hardening-check and blhc);
#   2. the package's autopkgtest in another fresh arm64 root: its window
#      under Xvfb, the no-display message, and the end-to-end main and About
#      scenarios against the installed /usr/bin/vantorel (40 mpg converts to
#      "  7.06" and "£  7.90" there).
# The emulator is Debian 13's qemu-user (taken from a trixie package at run
# time), registered in binfmt_misc for arm64 programs while this runs:
# Debian 12's qemu-user 7.2 answers the clone() with which Qt 6.4's QProcess
# starts a program with EINVAL, so every test that starts a process would
# fail under it.
#
#   arm64.sh [OUTDIR]
#
# OUTDIR (build/ci/arm64 unless given) gets the packages, the build log and
# autopkgtest's logs. Needs root; installs scripts/deps/ci.txt first. JOBS
# sets the build's jobs (nproc unless given).
set -euo pipefail
cd "$(dirname "$0")/../.."
[[ $(id -u) -eq 0 ]] || { echo "$0: needs root (it makes and enters Debian roots, registers qemu)" >&2; exit 1; }
out=${1:-build/ci/arm64}
mkdir -p "$out"
out=$(cd "$out" && pwd)
suite=bookworm

scripts/install-deps.sh ci
# shellcheck source=scripts/ci/lib/root.sh
source scripts/ci/lib/root.sh

work=$(mktemp -d "${TMPDIR:-/tmp}/vantorel-arm64.XXXXXXXX")
cache=$work/debs
trap 'root_cleanup_all; rm -rf "$work"' EXIT
export ROOT_CACHE=$cache

# shellcheck source=scripts/ci/lib/stages.sh
source scripts/ci/lib/stages.sh

# Debian 13's qemu-aarch64 (a static program) from its package, unpacked
# from a minimal trixie root that is deleted again at once.
trixie_qemu() {
  local qroot=$work/qemu-root bin
  ROOT_ARCH='' make_root trixie "$qroot" qemu-user-static >"$work/qemu-root.log" 2>&1 ||
    { tail -n 30 "$work/qemu-root.log" >&2; return 1; }
  for bin in "$qroot/usr/bin/qemu-aarch64-static" "$qroot/usr/bin/qemu-aarch64"; do
    [[ -f "$bin" ]] && break
  done
  cp -L "$bin" "$work/qemu-aarch64"
  root_cleanup "$qroot"
  "$work/qemu-aarch64" --version | head -n 1
  root_binfmt aarch64 "$work/qemu-aarch64"
  sed -n 's/^interpreter /binfmt_misc: arm64 programs run under /p' "/proc/sys/fs/binfmt_misc/vantorel-aarch64-$$"
}

# The package build, and the golden replay among its tests.
package_build() {
  scripts/ci/package-in-clean-root.sh "$out/package" "$suite" || return 1
  grep -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: GoldenCases\.EveryResultIsTheX87One .* Passed' "$out/package/build.log" ||
    { echo "arm64.sh: the golden replay did not run or pass in the package build" >&2; return 1; }
}

stages=("qemu-user from Debian 13" "arm64 package build" "arm64 autopkgtest")
export ROOT_ARCH=arm64
run_stage "${stages[0]}" trixie_qemu &&
  run_stage "${stages[1]}" package_build &&
  run_stage "${stages[2]}" scripts/ci/autopkgtest-in-fresh-root.sh "$out/package" "$out/autopkgtest" "$suite" ||
  true
stages_end arm64
