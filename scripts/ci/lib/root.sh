# shellcheck shell=bash
# Minimal Debian roots for CI: made with mmdebstrap from this machine's own
# apt sources, entered with chroot, always unmounted and deleted again.
# Source this file (bash); it needs root and mmdebstrap.
#
#   make_root SUITE DIR [PACKAGE...]
#       A minbase root of SUITE (bookworm, trixie, ...) in DIR, which must
#       not exist or be empty, with PACKAGE... added (--no-install-recommends,
#       as everything here) and apt sources for SUITE, SUITE-updates and,
#       when this machine has one, SUITE-security. DIR is registered for
#       root_cleanup_all. No service starts inside (policy-rc.d).
#   root_mount DIR / root_umount DIR
#       Mounts /proc, /sys, /dev (with /dev/pts and /dev/shm) and, when
#       ROOT_CACHE is set, the shared package cache; copies resolv.conf.
#       root_umount takes down every mount under DIR, innermost first.
#   root_mount_own DIR
#       Instead of root_mount, for roots that run X servers, buses and
#       sanitized programs: /proc, /sys, a /dev of its own (tmpfs with the
#       host's null, zero, full, random, urandom and tty, a new devpts
#       instance, its own /dev/shm) and a tmpfs /tmp, every mount private,
#       so nothing mounted inside appears on the host. root_run and
#       root_run_as keep these mounts.
#   root_stop_processes DIR
#       Ends every process whose root is DIR (TERM, then KILL), each by its
#       own id; root_cleanup does it before unmounting.
#   root_run DIR COMMAND...
#       Runs COMMAND as root inside DIR (mounting it first if needed), with a
#       plain environment; stdin is not passed on.
#   root_run_as DIR USER COMMAND...
#       The same as USER (made with root_add_user).
#   root_apt DIR PACKAGE...
#       apt-get install -y --no-install-recommends PACKAGE... inside DIR.
#   root_add_user DIR USER
#       A normal user with a home in /home/USER.
#   root_cleanup DIR
#       Unmounts and deletes DIR.
#   root_cleanup_all
#       root_cleanup for every root made here; make it the EXIT trap:
#           trap root_cleanup_all EXIT
#
# ROOT_ARCH: the Debian architecture of the roots made (this machine's
# unless set), e.g. arm64; a foreign one runs under qemu-user through
# binfmt_misc (root_binfmt) and needs arch-test for mmdebstrap's check.
#
#   root_binfmt NAME QEMU
#       Registers QEMU (a static qemu-user program) in binfmt_misc for the
#       programs of qemu's NAME (aarch64, arm, ...), under the name
#       vantorel-NAME-PID, with the F flag (the kernel opens QEMU now, so it runs
#       inside any root); mounts binfmt_misc first if it is not. The kernel
#       tries the newest entry first, so it takes over from the machine's own
#       qemu-NAME entry while it is there; root_cleanup_all removes it again.
#
# ROOT_SECURITY=0 leaves SUITE-security out of the roots made.
#
# ROOT_CACHE: a folder for downloaded .deb files shared by the roots of one
# run (each root's apt reads and fills it), so that a package is fetched
# once per run. Nothing is kept between runs unless the caller keeps it.

ROOT_DIRS=()
ROOT_BINFMTS=()

# The archive URI and the security archive URI of this machine's apt
# sources (deb822 in sources.list.d, or one-line sources.list).
root_mirror() {
  local kind=${1:-main} f
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -e "$f" ]] || continue
    awk -v kind="$kind" '
      function flush() {
        if (uri != "" && types ~ /(^| )deb( |$)/) {
          sec = (suites ~ /-security/)
          if ((kind == "security") == sec) { print uri; found = 1; exit }
        }
        uri = ""; suites = ""; types = ""
      }
      /^[ \t]*$/ { flush(); next }
      /^URIs:/ { uri = $2 }
      /^Suites:/ { $1 = ""; suites = $0 }
      /^Types:/ { $1 = ""; types = $0 " " }
      END { if (!found) flush() }' "$f"
  done | head -n 1 | grep . && return 0
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -e "$f" ]] || continue
    awk -v kind="$kind" '$1 == "deb" {
        i = 2; if ($2 ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
        sec = ($(i + 1) ~ /-security/)
        if ((kind == "security") == sec) { print $i; exit } }' "$f"
  done | head -n 1 | grep .
}

make_root() {
  local suite=$1 dir=$2
  shift 2
  local mirror security include=""
  mirror=$(root_mirror main) || { echo "make_root: no Debian archive in this machine's apt sources" >&2; return 1; }
  security=
  [[ "${ROOT_SECURITY:-1}" == 0 ]] || security=$(root_mirror security || true)
  local sources=("deb $mirror $suite main" "deb $mirror $suite-updates main")
  [[ -n "$security" ]] && sources+=("deb $security $suite-security main")
  if [[ $# -gt 0 ]]; then include=$(IFS=,; echo "$*"); fi
  mkdir -p "$dir"
  ROOT_DIRS+=("$dir")
  local hooks=()
  if [[ -n "${ROOT_CACHE:-}" ]]; then
    mkdir -p "$ROOT_CACHE"
    hooks=(--skip=essential/unlink
           --setup-hook='mkdir -p "$1"/var/cache/apt/archives'
           --setup-hook="sync-in $ROOT_CACHE /var/cache/apt/archives"
           --customize-hook="sync-out /var/cache/apt/archives $ROOT_CACHE")
  fi
  mmdebstrap --quiet --mode=root --variant=minbase --format=directory \
    ${ROOT_ARCH:+--architectures="$ROOT_ARCH"} \
    --aptopt='APT::Install-Recommends "false"' \
    ${include:+--include="$include"} \
    --customize-hook='printf "#!/bin/sh\nexit 101\n" > "$1"/usr/sbin/policy-rc.d; chmod 755 "$1"/usr/sbin/policy-rc.d' \
    "${hooks[@]}" \
    "$suite" "$dir" "${sources[@]}"
}

# Mount points under DIR, innermost first.
root_mounts() {
  local dir
  dir=$(realpath -m "$1")
  awk -v d="$dir" '$2 == d || index($2, d "/") == 1 { print $2 }' /proc/self/mounts | sort -r
}

root_mount() {
  local dir=$1
  mountpoint -q "$dir/proc" && return 0
  mount -t proc proc "$dir/proc"
  mount -t sysfs sysfs "$dir/sys"
  mount --rbind /dev "$dir/dev"
  mount --make-rslave "$dir/dev"
  if [[ -n "${ROOT_CACHE:-}" ]]; then
    mkdir -p "$ROOT_CACHE" "$dir/var/cache/apt/archives"
    mount --bind "$ROOT_CACHE" "$dir/var/cache/apt/archives"
  fi
  cp -L /etc/resolv.conf "$dir/etc/resolv.conf" 2>/dev/null || true
}

root_mount_own() {
  local dir=$1 node
  mountpoint -q "$dir/proc" && return 0
  _root_mount_private "$dir/proc" -t proc proc
  _root_mount_private "$dir/sys" -t sysfs sysfs
  _root_mount_private "$dir/dev" -t tmpfs -o mode=0755,nosuid tmpfs
  for node in null zero full random urandom tty; do
    touch "$dir/dev/$node"
    _root_mount_private "$dir/dev/$node" --bind "/dev/$node"
  done
  ln -s /proc/self/fd "$dir/dev/fd"
  ln -s /proc/self/fd/0 "$dir/dev/stdin"
  ln -s /proc/self/fd/1 "$dir/dev/stdout"
  ln -s /proc/self/fd/2 "$dir/dev/stderr"
  _root_mount_private "$dir/dev/pts" -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts
  ln -s pts/ptmx "$dir/dev/ptmx"
  _root_mount_private "$dir/dev/shm" -t tmpfs -o mode=1777,nosuid,nodev tmpfs
  _root_mount_private "$dir/tmp" -t tmpfs -o mode=1777 tmpfs
  cp -L /etc/resolv.conf "$dir/etc/resolv.conf" 2>/dev/null || true
}

# _root_mount_private TARGET mount-arguments...: private also where the
# host's mounts are shared.
_root_mount_private() {
  local target=$1
  shift
  [[ -e "$target" ]] || mkdir -p "$target"
  mount "$@" "$target"
  mount --make-private "$target"
}

root_stop_processes() {
  local dir sig pid link found
  dir=$(realpath -m "$1")
  for sig in TERM KILL; do
    found=0
    for link in /proc/[0-9]*/root; do
      pid=${link#/proc/}
      pid=${pid%/root}
      if [[ "$(readlink "$link" 2>/dev/null)" == "$dir" ]]; then
        kill -s "$sig" "$pid" 2>/dev/null && found=1
      fi
    done
    [[ $found -eq 1 ]] || break
    sleep 1
  done
  return 0
}

root_umount() {
  local m
  for m in $(root_mounts "$1"); do
    umount "$m" 2>/dev/null || umount -l "$m"
  done
}

root_run() {
  local dir=$1
  shift
  root_mount "$dir"
  env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive TERM=dumb \
    "$(command -v chroot)" "$dir" "$@" </dev/null
}

root_run_as() {
  local dir=$1 user=$2
  shift 2
  root_mount "$dir"
  env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="/home/$user" USER="$user" LOGNAME="$user" \
    LANG=C.UTF-8 TERM=dumb \
    "$(command -v chroot)" --userspec="$user:$user" "$dir" "$@" </dev/null
}

root_apt() {
  local dir=$1
  shift
  root_run "$dir" apt-get -q -o Dpkg::Use-Pty=0 install -y --no-install-recommends "$@"
}

root_add_user() {
  root_run "$1" useradd --create-home --shell /bin/bash --user-group "$2"
}

root_cleanup() {
  local dir=$1
  [[ -n "$dir" && -d "$dir" ]] || return 0
  root_stop_processes "$dir"
  root_umount "$dir"
  if [[ -n "$(root_mounts "$dir")" ]]; then
    echo "root_cleanup: $dir is still mounted; left in place" >&2
    return 1
  fi
  rm -rf --one-file-system "$dir"
}

root_cleanup_all() {
  local dir entry status=0
  for dir in "${ROOT_DIRS[@]}"; do root_cleanup "$dir" || status=1; done
  ROOT_DIRS=()
  for entry in "${ROOT_BINFMTS[@]}"; do
    [[ -e "$entry" ]] && { echo -1 >"$entry" || status=1; }
  done
  ROOT_BINFMTS=()
  return $status
}

root_binfmt() {
  local name=$1 qemu=$2 dir=/proc/sys/fs/binfmt_misc magic mask
  # The ELF header that marks NAME's programs, as the machine's
  # qemu-user-static gives it.
  magic=$(sed -n 's/^magic //p' "/usr/share/binfmts/qemu-$name")
  mask=$(sed -n 's/^mask //p' "/usr/share/binfmts/qemu-$name")
  [[ -n "$magic" && -n "$mask" ]] || { echo "root_binfmt: no /usr/share/binfmts/qemu-$name" >&2; return 1; }
  [[ -e $dir/register ]] || mount -t binfmt_misc binfmt_misc "$dir"
  # One entry per run (its process id in the name), so that runs side by
  # side each remove only their own.
  printf ':vantorel-%s-%s:M::%s:%s:%s:F\n' "$name" "$$" "$magic" "$mask" "$qemu" >"$dir/register"
  ROOT_BINFMTS+=("$dir/vantorel-$name-$$")
}
