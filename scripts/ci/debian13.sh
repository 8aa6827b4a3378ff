#!/usr/bin/env bash
# Runs the README's commands on a fresh Debian 13 (trixie), as a new user
# would: makes a minimal root with git alone in it from this machine's own
# apt sources (scripts/ci/lib/root.sh), clones the committed HEAD of this
# checkout, runs `scripts/test.sh` there exactly as written, and then
# `scripts/run.sh` in an X server (Xvfb with openbox), where the main window
# must appear; its screenshot is kept.
#
#   scripts/ci/debian13.sh [OUTDIR]
#
# Needs root (mmdebstrap, chroot, mounts) on a Debian machine. OUTDIR
# (default out/ci-debian13) receives test.log, run.log and window.png. The
# root is made in a temporary folder under VANTOREL_CI_WORK (default
# /var/tmp) and removed at the end; VANTOREL_CI_KEEP=1 keeps it.
# VANTOREL_CI_SUITE chooses another release (default trixie).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
suite=${VANTOREL_CI_SUITE:-trixie}
out=${1:-$src/out/ci-debian13}

[[ $(id -u) -eq 0 ]] || { echo "debian13.sh: needs root (mmdebstrap, chroot, mounts)" >&2; exit 2; }
git -C "$src" rev-parse --verify -q HEAD >/dev/null ||
  { echo "debian13.sh: $src has no commit to test" >&2; exit 2; }
command -v mmdebstrap >/dev/null || "$src/scripts/install-deps.sh" ci

mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out/test.log" "$out/run.log" "$out/window.png"

# shellcheck source=scripts/ci/lib/root.sh
source "$here/lib/root.sh"
work=$(mktemp -d "${VANTOREL_CI_WORK:-/var/tmp}/vantorel-ci-$suite.XXXXXX")
root=$work/root

cleanup() {
  local rc=$?
  if [[ "${VANTOREL_CI_KEEP:-0}" == 1 ]]; then
    root_stop_processes "$root"
    root_umount "$root"
    if [[ -n "$(root_mounts "$root")" ]]; then
      echo "debian13.sh: $root still has mounts; left in place" >&2
    else
      echo "debian13.sh: root kept in $root" >&2
    fi
  elif root_cleanup_all; then
    rm -rf "$work"
  else
    echo "debian13.sh: $root still has mounts; left in place" >&2
  fi
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

stage_start=$SECONDS
stage() {
  local now=$SECONDS
  [[ -n "${stage_name:-}" ]] && echo "== $stage_name: $((now - stage_start)) s"
  stage_name=$1
  stage_start=$now
}

stage "a minbase $suite root with git"
make_root "$suite" "$root" git >"$work/make-root.log" 2>&1 ||
  { tail -n 30 "$work/make-root.log" >&2; exit 1; }
# X servers, buses, Orca and the sanitizers run inside: a /dev, /dev/shm,
# /dev/pts and /tmp of its own.
root_mount_own "$root"

# The committed HEAD only: what is not committed is not tested.
git -C "$src" bundle create "$root/var/tmp/vantorel.bundle" HEAD 2>/dev/null

stage "a clean clone"
root_run "$root" bash -euc '
  apt-get update -qq
  git -c init.defaultBranch=main -c advice.detachedHead=false clone -q /var/tmp/vantorel.bundle /root/vantorel
  git -C /root/vantorel log -1 --format="testing %h %s"'

stage "scripts/test.sh"
if ! root_run "$root" bash -c 'cd /root/vantorel && scripts/test.sh' >"$out/test.log" 2>&1; then
  tail -n 80 "$out/test.log" >&2
  echo "debian13.sh: scripts/test.sh failed on $suite; the whole log is $out/test.log" >&2
  exit 1
fi
tail -n 1 "$out/test.log"

# The run command in an X server with a window manager, as on a desktop:
# it builds the program and starts it, and its main window must be mapped
# with its content drawn.
stage "scripts/run.sh"
cat >"$root/tmp/show.sh" <<'EOF'
#!/bin/bash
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
chmod 755 "$root/tmp/show.sh"
if ! root_run "$root" /tmp/show.sh >"$out/run.log" 2>&1; then
  cat "$out/run.log" >&2
  echo "debian13.sh: scripts/run.sh showed no window on $suite" >&2
  cp "$root/tmp/window.png" "$out/" 2>/dev/null || true
  exit 1
fi
cp "$root/tmp/window.png" "$out/"
grep -E '^(window|colours)' "$out/run.log"
stage ""
echo "debian13.sh: both README commands work on a fresh $suite root (logs and window.png in $out)"
