#!/usr/bin/env bash
# Runs the package's autopkgtest (debian/tests/) against the built .deb in a
# fresh minimal root of SUITE with autopkgtest's chroot runner: autopkgtest
# installs the package and each test's Depends there with apt and runs the
# tests as a normal user.
#
#   autopkgtest-in-fresh-root.sh DEBDIR OUTDIR [SUITE]
#
# DEBDIR holds vantorel_*.deb; OUTDIR gets autopkgtest's output folder
# (logs, and the end-to-end screenshots under artifacts/). SUITE is bookworm
# unless given. Needs root, mmdebstrap and autopkgtest.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
# shellcheck source=scripts/ci/lib/package-stage.sh
source "$here/lib/package-stage.sh"
package_stage_args "$@"
package_stage_work autopkgtest

stage "making a $suite root for the tests"
make_root "$suite" "$root"
root_add_user "$root" tester
root_run "$root" apt-get -q update >/dev/null
root_mount "$root"

# The source tree as a fresh checkout has it (the tests and their scripts).
version=$(dpkg-parsechangelog -l "$src/debian/changelog" -SVersion)
tree=$work/vantorel-$version
mkdir "$tree"
(cd "$src" && git ls-files -z --cached --others --exclude-standard |
   while IFS= read -r -d '' f; do [[ -e "$f" || -L "$f" ]] && printf '%s\0' "$f"; done |
   tar --null --files-from=- -cf -) | tar -C "$tree" -xmf -

stage "autopkgtest (chroot runner)"
rm -rf "$out/autopkgtest"
status=0
autopkgtest --output-dir "$out/autopkgtest" --user=tester --no-built-binaries \
  "$deb" "$tree/" -- chroot "$root" || status=$?
# 0: every test passed (none of them can be skipped).
if [[ $status -ne 0 ]]; then
  echo "autopkgtest failed (status $status); the logs are in $out/autopkgtest" >&2
  exit 1
fi
cat "$out/autopkgtest/summary"
stage "done"
