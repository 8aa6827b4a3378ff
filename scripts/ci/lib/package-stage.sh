# shellcheck shell=bash
# The common start of the CI stages that take the built package
# (install-show-purge.sh, autopkgtest-in-fresh-root.sh, piuparts.sh), all
# called as
#
#   STAGE.sh DEBDIR OUTDIR [SUITE]
#
# Source this file (bash) from such a script; it sources root.sh too.
#
#   package_stage_args "$@"
#       Checks the arguments and sets debdir and out (absolute; OUTDIR is
#       made), suite (bookworm unless given) and deb, the one vantorel_*.deb
#       in DEBDIR.
#   package_stage_work NAME
#       A scratch folder work (under TMPDIR) with root=$work/root in it; the
#       EXIT trap unmounts and deletes every root made and the folder.
#   stage TEXT
#       One progress line with the time.

# shellcheck source=scripts/ci/lib/root.sh
source "$(dirname "${BASH_SOURCE[0]}")/root.sh"

# The variables set here are for the script that sources this file.
# shellcheck disable=SC2034
package_stage_args() {
  [[ $# -ge 2 ]] || { echo "usage: $0 DEBDIR OUTDIR [SUITE]" >&2; exit 64; }
  debdir=$(cd "$1" && pwd)
  mkdir -p "$2"
  out=$(cd "$2" && pwd)
  suite=${3:-bookworm}
  local debs
  shopt -s nullglob
  debs=("$debdir"/vantorel_*.deb)
  shopt -u nullglob
  [[ ${#debs[@]} -eq 1 ]] || { echo "expected one vantorel_*.deb in $debdir" >&2; exit 1; }
  deb=${debs[0]}
}

# shellcheck disable=SC2034
package_stage_work() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/vantorel-$1.XXXXXXXX")
  trap 'root_cleanup_all; rm -rf "$work"' EXIT
  root=$work/root
}

stage() { echo "== $(date -u +%H:%M:%S) $*"; }
