#!/usr/bin/env bash
# The conversion core on another Debian architecture: cross-compiled in a
# fresh minimal root of SUITE for this machine's own architecture (made from
# this machine's apt sources) that has the other one added (dpkg
# --add-architecture) for its libmpfr-dev and libgtest-dev, and every core
# test run under qemu-user, the replay of the golden Convert and FormatFixed
# results among them. Qt is not built: the core alone carries the arithmetic.
#
#   foreign-arch.sh ARCH [SUITE] [OUTDIR]
#
# ARCH is armhf (32 bits, where MPFR's limbs are 32 bits), arm64, ppc64el,
# s390x (big-endian), riscv64 or i386 (x87 in 32-bit programs, run
# natively); SUITE is bookworm, or trixie for riscv64,
# which Debian 12 does not release. OUTDIR (build/ci/foreign-ARCH unless
# given) gets build.log and test.log. Needs root; installs
# scripts/deps/ci.txt first (qemu-user-static: the root runs the tests
# with a copy of this machine's qemu). JOBS sets the jobs (4 unless given);
# ROOT_CACHE (see lib/root.sh) shares downloads between runs of one session.
set -euo pipefail
[[ $# -ge 1 ]] || { echo "usage: $0 ARCH [SUITE] [OUTDIR]" >&2; exit 64; }
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
arch=$1
case $arch in
  arm64) triplet=aarch64-linux-gnu qemu=aarch64 processor=aarch64 ;;
  armhf) triplet=arm-linux-gnueabihf qemu=arm processor=armv7l ;;
  ppc64el) triplet=powerpc64le-linux-gnu qemu=ppc64le processor=ppc64le ;;
  s390x) triplet=s390x-linux-gnu qemu=s390x processor=s390x ;;
  riscv64) triplet=riscv64-linux-gnu qemu=riscv64 processor=riscv64 ;;
  # x86's 32-bit programs run on this machine's own processor.
  i386) triplet=i686-linux-gnu qemu='' processor=i686 ;;
  *) echo "$0: no cross build set up for $arch" >&2; exit 64 ;;
esac
default_suite=bookworm
[[ $arch == riscv64 ]] && default_suite=trixie
suite=${2:-$default_suite}
out=${3:-$src/build/ci/foreign-$arch}
jobs=${JOBS:-4}
[[ $(id -u) -eq 0 ]] || { echo "$0: needs root (it makes and enters a Debian root)" >&2; exit 1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)

"$src/scripts/install-deps.sh" ci
# shellcheck source=scripts/ci/lib/root.sh
source "$here/lib/root.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/vantorel-$arch.XXXXXXXX")
trap 'root_cleanup_all; rm -rf "$work"' EXIT
root=$work/root
start=$SECONDS
stage() { echo "== $((SECONDS - start)) s: $*"; }

stage "a $suite root with g++-$triplet"
# Without SUITE-security: a Multi-Arch: same package such as libc6 must have
# the same version for both architectures, and the security archive of this
# machine's sources does not carry every architecture.
export ROOT_SECURITY=0
make_root "$suite" "$root" build-essential cmake ninja-build "g++-$triplet" >"$work/make-root.log" 2>&1 ||
  { tail -n 30 "$work/make-root.log" >&2; exit 1; }
emulator=
if [[ -n $qemu ]]; then
  cp "/usr/bin/qemu-$qemu-static" "$root/usr/bin/"
  emulator=/usr/bin/qemu-$qemu-static
fi

stage "dpkg --add-architecture $arch; libmpfr-dev:$arch libgtest-dev:$arch"
root_run "$root" dpkg --add-architecture "$arch"
root_run "$root" apt-get -q update >/dev/null
root_apt "$root" "libmpfr-dev:$arch" "libgtest-dev:$arch" "libstdc++6:$arch" >"$work/apt.log" 2>&1 ||
  { tail -n 30 "$work/apt.log" >&2; exit 1; }

# The files git knows (tracked, and new ones not ignored), as a checkout
# has them.
mkdir "$root/src"
(cd "$src" && git ls-files -z --cached --others --exclude-standard |
   while IFS= read -r -d '' f; do [[ -e "$f" || -L "$f" ]] && printf '%s\0' "$f"; done |
   tar --null --files-from=- -cf -) | tar -C "$root/src" -xmf -

stage "cross build of the core and its tests for $arch"
# CMake finds the $arch libraries in /usr/lib/$triplet (multiarch) from
# the cross compiler's own search path; pkg-config looks there too.
status=0
root_run "$root" env PKG_CONFIG_LIBDIR="/usr/lib/$triplet/pkgconfig:/usr/share/pkgconfig" emulator="$emulator" sh -c "
  cmake -S /src -B /build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=$processor \
    -DCMAKE_CXX_COMPILER=$triplet-g++ \${emulator:+-DCMAKE_CROSSCOMPILING_EMULATOR=\$emulator} \
    -DVANTOREL_GUI=OFF -DVANTOREL_BENCH=OFF -DVANTOREL_CI_TESTS=OFF &&
  cmake --build /build --parallel $jobs" >"$out/build.log" 2>&1 || status=$?
if [[ $status -ne 0 ]]; then
  tail -n 60 "$out/build.log" >&2
  echo "foreign-arch.sh: the $arch build failed; the whole log is $out/build.log" >&2
  exit 1
fi
warnings=$(grep -c 'warning:' "$out/build.log" || true)
echo "compiler warnings: $warnings"
file -b "$root/build/tests/core/vantorel_core_tests" | cut -d, -f1-2

stage "the core tests${qemu:+ under qemu-$qemu}"
status=0
root_run "$root" ctest --test-dir /build -L core -j "$jobs" --output-on-failure >"$out/test.log" 2>&1 || status=$?
grep -E 'tests passed|tests failed' "$out/test.log" || true
if [[ $status -ne 0 ]]; then
  sed -n '/The following tests FAILED/,$p' "$out/test.log" >&2
  echo "foreign-arch.sh: core tests failed on $arch; the whole log is $out/test.log" >&2
  exit 1
fi
passed=$(sed -n 's/^100% tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' "$out/test.log")

# The golden replay's own count, which CTest shows only when asked.
stage "the golden replay"
root_run "$root" ctest --test-dir /build -R '^GoldenCases\.' -V >"$out/golden.log" 2>&1 || true
golden=$(grep -o 'replayed [0-9]* golden cases, [0-9]* differences' "$out/golden.log" || true)
if [[ ! "$golden" =~ ^replayed\ [1-9][0-9]*\ golden\ cases,\ 0\ differences$ ]]; then
  tail -n 40 "$out/golden.log" >&2
  echo "foreign-arch.sh: no clean golden replay on $arch; the log is $out/golden.log" >&2
  exit 1
fi
stage "done"
echo "foreign-arch $arch ($suite): ${passed:-?} core tests passed; $golden"
