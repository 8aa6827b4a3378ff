#!/usr/bin/env bash
# CI's other architectures: foreign-arch.sh for each of armhf (32 bits),
# ppc64el, s390x (big-endian), riscv64 (Debian 13) and i386, one after the
# other, with one download cache for the run: the core cross-compiled and
# every core test run under qemu-user, the golden replay among them.
# Prints each one's time and one summary line at the end.
#
#   other-archs.sh [OUTDIR]
#
# OUTDIR (build/ci unless given) gets foreign-ARCH/ with each one's logs.
# Needs root. JOBS as in foreign-arch.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=${1:-build/ci}
mkdir -p "$out"
out=$(cd "$out" && pwd)

cache=$(mktemp -d "${TMPDIR:-/tmp}/vantorel-debs.XXXXXXXX")
trap 'rm -rf "$cache"' EXIT
export ROOT_CACHE=$cache

archs=(armhf ppc64el s390x riscv64 i386)
times=()
failed=()
for arch in "${archs[@]}"; do
  echo "==== $arch"
  start=$(date +%s)
  status=0
  scripts/ci/foreign-arch.sh "$arch" "" "$out/foreign-$arch" || status=$?
  times+=("$arch $(($(date +%s) - start)) s$([[ $status -eq 0 ]] || echo ' FAILED')")
  [[ $status -eq 0 ]] || failed+=("$arch")
done
echo "==== times"
printf '  %s\n' "${times[@]}"
if [[ ${#failed[@]} -gt 0 ]]; then
  echo "other architectures: FAILED on $(IFS=,; echo "${failed[*]}" | sed 's/,/, /g')"
  exit 1
fi
echo "other architectures: all ${#archs[@]} passed"
