#!/usr/bin/env bash
# piuparts on the built package: in a root of SUITE that piuparts makes
# itself (debootstrap, this machine's archive), install, remove and purge,
# with its checks for files left behind and files touched outside the
# package. There is no earlier version in the archive to upgrade from.
#
#   piuparts.sh DEBDIR OUTDIR [SUITE]
set -euo pipefail
[[ $# -ge 2 ]] || { echo "usage: $0 DEBDIR OUTDIR [SUITE]" >&2; exit 64; }
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/root.sh"
debdir=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
suite=${3:-bookworm}
shopt -s nullglob
debs=("$debdir"/vantorel_*.deb)
[[ ${#debs[@]} -eq 1 ]] || { echo "expected one vantorel_*.deb in $debdir" >&2; exit 1; }
mirror=$(root_mirror main)
if ! piuparts --distribution="$suite" --mirror="$mirror main" --no-upgrade-test \
       "${debs[0]}" >"$out/piuparts.log" 2>&1; then
  tail -n 60 "$out/piuparts.log" >&2
  echo "piuparts failed; the whole log is $out/piuparts.log" >&2
  exit 1
fi
grep -E 'INFO: PASS' "$out/piuparts.log"
