#!/usr/bin/env bash
# Builds the Debian package with dpkg-buildpackage from a copy of the source
# tree in a temporary folder, so that nothing is written beside the checkout,
# and moves what it made (.deb, .changes, .buildinfo, and with --build=full
# the .dsc and source tarball) and the build log into OUTDIR. The build
# dependencies must be installed (see the README).
#
#   build-deb.sh OUTDIR [dpkg-buildpackage options...]
#
# Without options it builds the binary packages alone (-b).
# DEB_BUILD_OPTIONS passes through (nocheck skips the tests); parallel=N
# defaults to the number of processors.
set -euo pipefail
[[ $# -ge 1 ]] || { echo "usage: $0 OUTDIR [dpkg-buildpackage options...]" >&2; exit 64; }
src=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
out=$(cd "$1" && pwd)
shift

work=$(mktemp -d "${TMPDIR:-/tmp}/vantorel-deb.XXXXXXXX")
trap 'rm -rf "$work"' EXIT
version=$(dpkg-parsechangelog -l "$src/debian/changelog" -SVersion)
tree="$work/vantorel-$version"
mkdir "$tree"

# The files git knows (tracked, and new ones not ignored), as they are in the
# working tree; without git, everything but build trees and git's own data.
# They get the time of the copy as their modification time (tar -m), as in a
# fresh checkout, so that two builds see different times and a package that
# depended on them would not come out the same twice.
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$src" && git ls-files -z --cached --others --exclude-standard |
     while IFS= read -r -d '' f; do [[ -e "$f" || -L "$f" ]] && printf '%s\0' "$f"; done |
     tar --null --files-from=- -cf -) | tar -C "$tree" -xmf -
else
  tar -C "$src" --exclude=./build --exclude=./out --exclude=./.git -cf - . | tar -C "$tree" -xmf -
fi

opts=${DEB_BUILD_OPTIONS:-}
[[ " $opts " == *" parallel="* ]] || opts="${opts:+$opts }parallel=$(nproc)"
export DEB_BUILD_OPTIONS=$opts

log="$out/build.log"
[[ $# -gt 0 ]] || set -- -b
if ! (cd "$tree" && dpkg-buildpackage -us -uc "$@") >"$log" 2>&1; then
  tail -n 60 "$log" >&2
  echo "dpkg-buildpackage failed; the whole log is $log" >&2
  exit 1
fi
shopt -s nullglob
rm -f "$out"/*.deb "$out"/*.ddeb "$out"/*.changes "$out"/*.buildinfo "$out"/*.dsc "$out"/*.tar.*
made=("$work"/*.deb "$work"/*.ddeb "$work"/*.changes "$work"/*.buildinfo "$work"/*.dsc
      "$work"/*.tar.*)
mv "${made[@]}" "$out"/
ls "$out"/*.changes
