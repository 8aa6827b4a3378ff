#!/usr/bin/env bash
# Builds the Debian package as a build daemon does: in a fresh minimal root
# of SUITE that holds only build-essential and the package's Build-Depends
# (apt-get build-dep on the source tree), as a normal user, with
# dpkg-buildpackage -us -uc -b and the package's own tests. Then checks the
# result on this machine: lintian --pedantic (no error or warning),
# hardening-check on the program and blhc on the build log.
#
#   package-in-clean-root.sh OUTDIR [SUITE]
#
# OUTDIR gets the .deb files, .changes, .buildinfo and build.log. SUITE is
# bookworm unless given. Needs root, mmdebstrap, lintian, devscripts (for
# hardening-check) and blhc; ROOT_CACHE (see lib/root.sh) shares downloads
# with other roots of the same run, and ROOT_ARCH builds for another
# architecture in a root of it (under qemu-user, see arm64.sh).
set -euo pipefail
[[ $# -ge 1 ]] || { echo "usage: $0 OUTDIR [SUITE]" >&2; exit 64; }
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
source "$here/lib/root.sh"
mkdir -p "$1"
out=$(cd "$1" && pwd)
suite=${2:-bookworm}

work=$(mktemp -d "${TMPDIR:-/tmp}/vantorel-buildroot.XXXXXXXX")
trap 'root_cleanup_all; rm -rf "$work"' EXIT
root=$work/root

stage() { echo "== $(date -u +%H:%M:%S) $*"; }

stage "making a $suite root with build-essential"
make_root "$suite" "$root" build-essential
root_add_user "$root" builder

version=$(dpkg-parsechangelog -l "$src/debian/changelog" -SVersion)
tree=/home/builder/vantorel-$version
stage "copying the source tree to $tree"
# The files git knows (tracked, and new ones not ignored), as a fresh
# checkout has them.
mkdir "$root$tree"
(cd "$src" && git ls-files -z --cached --others --exclude-standard |
   while IFS= read -r -d '' f; do [[ -e "$f" || -L "$f" ]] && printf '%s\0' "$f"; done |
   tar --null --files-from=- -cf -) | tar -C "$root$tree" -xmf -
root_run "$root" chown -R builder:builder "$tree"

stage "installing the Build-Depends"
root_run "$root" apt-get -q update
root_run "$root" apt-get -q -o Dpkg::Use-Pty=0 build-dep -y --no-install-recommends "$tree"

stage "dpkg-buildpackage -us -uc -b as builder"
jobs=${JOBS:-$(nproc)}
status=0
root_run_as "$root" builder sh -c \
  "cd '$tree' && DEB_BUILD_OPTIONS='parallel=$jobs ${DEB_BUILD_OPTIONS:-}' dpkg-buildpackage -us -uc -b" \
  >"$out/build.log" 2>&1 || status=$?
if [[ $status -ne 0 ]]; then
  tail -n 80 "$out/build.log" >&2
  echo "dpkg-buildpackage failed in the clean $suite root; the whole log is $out/build.log" >&2
  exit 1
fi
grep -E '^(100% tests passed|[0-9]+% tests passed)' "$out/build.log" || true
rm -f "$out"/*.deb "$out"/*.ddeb "$out"/*.changes "$out"/*.buildinfo
shopt -s nullglob
made=("$root"/home/builder/*.deb "$root"/home/builder/*.ddeb "$root"/home/builder/*.changes
      "$root"/home/builder/*.buildinfo)
cp "${made[@]}" "$out"/
ls -l "$out"

stage "lintian --pedantic"
lintian --pedantic --fail-on error,warning --display-info "$out"/*.changes
echo "lintian: no error or warning"

stage "hardening-check"
dir=$(mktemp -d "$work/deb.XXXX")
dpkg-deb -x "$out/vantorel_${version}_${ROOT_ARCH:-$(dpkg --print-architecture)}.deb" "$dir"
# Debian 12's C library start files carry no IBT/SHSTK marks, so no program
# linked there passes the control-flow line; every other protection must be
# there (stack clash protection is not among Debian 12's hardening flags, and
# hardening-check reports it as unknown, not as missing).
hardening-check --nocfprotection "$dir/usr/bin/vantorel"

stage "blhc on the build log"
blhc --all --debian "$out/build.log"
echo "blhc: no finding"
stage "done"
