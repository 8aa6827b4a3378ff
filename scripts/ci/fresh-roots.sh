#!/usr/bin/env bash
# CI's package stages, each in roots made fresh for this run (nothing is
# kept between runs):
#   1. the package built as a build daemon builds it, in a minimal Debian 12
#      root with only build-essential and the Build-Depends, tests included,
#      then lintian --pedantic, hardening-check and blhc;
#   2. that .deb installed with apt into another fresh root, its window
#      shown there under Xvfb, then purged, leaving no file behind;
#   3. the package's autopkgtest in a third fresh root (chroot runner);
#   4. piuparts: install, remove and purge in a root it makes itself.
# Prints the time of each stage and one summary line at the end.
#
#   fresh-roots.sh [OUTDIR]
#
# OUTDIR (build/ci unless given) gets the packages, the build log, the
# screenshot, the file lists and autopkgtest's logs. Needs root; installs
# scripts/deps/ci.txt first.
set -euo pipefail
cd "$(dirname "$0")/../.."
# mmdebstrap's root mode, mount and chroot.
[[ $(id -u) -eq 0 ]] || { echo "$0: needs root (it makes and enters Debian roots)" >&2; exit 1; }
out=${1:-build/ci}
mkdir -p "$out"
out=$(cd "$out" && pwd)
suite=bookworm

scripts/install-deps.sh ci

# One download cache for the roots of this run.
cache=$(mktemp -d "${TMPDIR:-/tmp}/vantorel-debs.XXXXXXXX")
trap 'rm -rf "$cache"' EXIT
export ROOT_CACHE=$cache

# shellcheck source=scripts/ci/lib/stages.sh
source scripts/ci/lib/stages.sh

stages=("clean-root package build" "install, show and purge" "autopkgtest" "piuparts")
run_stage "${stages[0]}" scripts/ci/package-in-clean-root.sh "$out/package" "$suite" &&
  run_stage "${stages[1]}" scripts/ci/install-show-purge.sh "$out/package" "$out/installed" "$suite" &&
  run_stage "${stages[2]}" scripts/ci/autopkgtest-in-fresh-root.sh "$out/package" "$out/autopkgtest" "$suite" &&
  run_stage "${stages[3]}" scripts/ci/piuparts.sh "$out/package" "$out/piuparts" "$suite" ||
  true
stages_end "fresh roots"
