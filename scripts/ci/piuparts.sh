#!/usr/bin/env bash
# piuparts on the built package: in a root of SUITE that piuparts makes
# itself (debootstrap, this machine's archive), install, remove and purge,
# with its checks for files left behind and files touched outside the
# package. There is no earlier version in the archive to upgrade from.
#
#   piuparts.sh DEBDIR OUTDIR [SUITE]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/ci/lib/package-stage.sh
source "$here/lib/package-stage.sh"
package_stage_args "$@"
mirror=$(root_mirror main)
if ! piuparts --distribution="$suite" --mirror="$mirror main" --no-upgrade-test \
       "$deb" >"$out/piuparts.log" 2>&1; then
  tail -n 60 "$out/piuparts.log" >&2
  echo "piuparts failed; the whole log is $out/piuparts.log" >&2
  exit 1
fi
grep -E 'INFO: PASS' "$out/piuparts.log"
