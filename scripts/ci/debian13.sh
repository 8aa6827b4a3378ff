#!/usr/bin/env bash
# Runs the README's commands on a fresh Debian 13 (trixie), as a new user
# would: makes a minimal root with debootstrap from this machine's own apt
# sources, installs git alone in it, clones the committed HEAD of this
# checkout, runs `scripts/test.sh` there exactly as written, and then
# `scripts/run.sh` in an X server (Xvfb with openbox), where the main window
# must appear; its screenshot is kept.
#
#   scripts/ci/debian13.sh [OUTDIR]
#
# Needs root (debootstrap, chroot, mounts) on a Debian machine. OUTDIR
# (default out/ci-debian13) receives test.log, run.log and window.png. The
# root is made in a temporary folder under VANTOREL_CI_WORK (default
# /var/tmp) and removed at the end; VANTOREL_CI_KEEP=1 keeps it.
# VANTOREL_CI_SUITE chooses another release (default trixie).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
suite=${VANTOREL_CI_SUITE:-trixie}
out=${1:-$src/out/ci-debian13}

[[ $(id -u) -eq 0 ]] || { echo "debian13.sh: needs root (debootstrap, chroot)" >&2; exit 2; }
git -C "$src" rev-parse --verify -q HEAD >/dev/null ||
  { echo "debian13.sh: $src has no commit to test" >&2; exit 2; }
command -v debootstrap >/dev/null || "$src/scripts/install-deps.sh" ci

mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out/test.log" "$out/run.log" "$out/window.png"

# The archive this machine installs from: the first deb822 stanza's URI
# that is not the security archive, else the first "deb" line.
mirror() {
  local f=/etc/apt/sources.list.d/debian.sources
  if [[ -r $f ]]; then
    awk 'BEGIN { RS = ""; FS = "\n" }
         {
           uri = ""; suites = ""; types = ""
           for (i = 1; i <= NF; i++) {
             if ($i ~ /^URIs:/) { uri = $i; sub(/^URIs:[ \t]*/, "", uri); sub(/[ \t].*/, "", uri) }
             if ($i ~ /^Suites:/) suites = $i
             if ($i ~ /^Types:/) types = $i
           }
           if (uri != "" && types ~ /[ \t]deb([ \t]|$)/ && suites !~ /-security/) { print uri; exit }
         }' "$f"
  else
    awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; i++) if ($i ~ /:\/\//) { print $i; exit } }' \
      /etc/apt/sources.list 2>/dev/null
  fi
}
archive=$(mirror)
[[ -n "$archive" ]] || { echo "debian13.sh: found no Debian archive in this machine's apt sources" >&2; exit 2; }

work=$(mktemp -d "${VANTOREL_CI_WORK:-/var/tmp}/vantorel-ci-$suite.XXXXXX")
root=$work/root
mounted=()

# Every process whose root is the chroot (the tests' X servers, buses and
# programs that outlived them), each by its own id.
stop_chroot_processes() {
  local sig pid link
  for sig in TERM KILL; do
    for link in /proc/[0-9]*/root; do
      pid=${link#/proc/}
      pid=${pid%/root}
      [[ "$(readlink "$link" 2>/dev/null)" == "$root" ]] && kill -s "$sig" "$pid" 2>/dev/null
    done
    sleep 1
  done
  return 0
}

cleanup() {
  local rc=$? i busy=0
  stop_chroot_processes
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" || busy=1
  done
  # Nothing of the host may still be mounted inside when the root goes.
  if grep -q " $root/" /proc/self/mountinfo; then busy=1; fi
  if [[ $busy -ne 0 ]]; then
    echo "debian13.sh: $root still has mounts; left in place" >&2
  elif [[ "${VANTOREL_CI_KEEP:-0}" == 1 ]]; then
    echo "debian13.sh: root kept in $root" >&2
  else
    rm -rf "$work"
  fi
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Mounts in the root are private: nothing mounted there appears on the host,
# also where the host's mounts are shared.
mount_in() { # mount_in TARGET mount-arguments...
  local target=$root$1
  shift
  [[ -e "$target" ]] || mkdir -p "$target"
  mount "$@" "$target"
  mounted+=("$target")
  mount --make-private "$target"
}

stage_start=$SECONDS
stage() {
  local now=$SECONDS
  [[ -n "${stage_name:-}" ]] && echo "== $stage_name: $((now - stage_start)) s"
  stage_name=$1
  stage_start=$now
}

stage "debootstrap $suite"
debootstrap --variant=minbase "$suite" "$root" "$archive" >"$work/debootstrap.log" 2>&1 ||
  { tail -n 30 "$work/debootstrap.log" >&2; exit 1; }

mount_in /proc -t proc proc
mount_in /sys -t sysfs sysfs
# A /dev of its own with the host's few character devices, its own
# pseudo-terminals and shared memory.
mount_in /dev -t tmpfs -o mode=0755,nosuid tmpfs
for node in null zero full random urandom tty; do
  touch "$root/dev/$node"
  mount_in "/dev/$node" --bind "/dev/$node"
done
ln -s /proc/self/fd "$root/dev/fd"
ln -s /proc/self/fd/0 "$root/dev/stdin"
ln -s /proc/self/fd/1 "$root/dev/stdout"
ln -s /proc/self/fd/2 "$root/dev/stderr"
mount_in /dev/pts -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts
ln -s pts/ptmx "$root/dev/ptmx"
mount_in /dev/shm -t tmpfs -o mode=1777,nosuid,nodev tmpfs
mount_in /tmp -t tmpfs -o mode=1777 tmpfs
cp /etc/resolv.conf "$root/etc/resolv.conf"

# The committed HEAD only: what is not committed is not tested.
git -C "$src" bundle create "$root/var/tmp/vantorel.bundle" HEAD 2>/dev/null

in_root() {
  chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
}

stage "git and a clean clone"
in_root bash -euc '
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends git >/dev/null
  git -c init.defaultBranch=main -c advice.detachedHead=false clone -q /var/tmp/vantorel.bundle /root/vantorel
  git -C /root/vantorel log -1 --format="testing %h %s"'

stage "scripts/test.sh"
if ! in_root bash -c 'cd /root/vantorel && scripts/test.sh' >"$out/test.log" 2>&1; then
  tail -n 80 "$out/test.log" >&2
  echo "debian13.sh: scripts/test.sh failed on $suite; the whole log is $out/test.log" >&2
  exit 1
fi
tail -n 1 "$out/test.log"

# The run command in an X server with a window manager, as on a desktop:
# it builds the program and starts it, and its main window must be mapped
# with its content drawn.
stage "scripts/run.sh"
if ! in_root bash -s >"$out/run.log" 2>&1 <<'EOF'; then
set -euo pipefail
cd /root/vantorel
pids=()
# The program first, the X server last.
trap 'for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done' EXIT
# The first free display (X servers elsewhere on the machine share the
# abstract socket names).
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>/tmp/display &
pids+=($!)
for _ in $(seq 100); do [[ -s /tmp/display ]] && break; sleep 0.1; done
export DISPLAY=:$(head -n 1 /tmp/display)
xdpyinfo >/dev/null
openbox &
pids+=($!)
scripts/run.sh &
pids+=($!)
app=$!
window=
for _ in $(seq 600); do
  kill -0 "$app" 2>/dev/null || { echo "scripts/run.sh ended before its window showed"; exit 1; }
  window=$(xdotool search --onlyvisible --pid "$app" --name '^Vantorel$' 2>/dev/null | head -n 1 || true)
  [[ -n "$window" ]] && break
  sleep 0.5
done
[[ -n "$window" ]] || { echo "no visible window named Vantorel after 300 s"; exit 1; }
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"
echo "window $window: ${WIDTH}x${HEIGHT} at $X,$Y"
import -window root /tmp/window.png
colours=$(convert /tmp/window.png -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -format %k info:)
echo "colours in the window: $colours"
[[ $WIDTH -ge 100 && $HEIGHT -ge 100 && $colours -ge 4 ]] || { echo "the window is empty or too small"; exit 1; }
EOF
  cat "$out/run.log" >&2
  echo "debian13.sh: scripts/run.sh showed no window on $suite" >&2
  cp "$root/tmp/window.png" "$out/" 2>/dev/null || true
  exit 1
fi
cp "$root/tmp/window.png" "$out/"
grep -E '^(window|colours)' "$out/run.log"
stage ""
echo "debian13.sh: both README commands work on a fresh $suite root (logs and window.png in $out)"
