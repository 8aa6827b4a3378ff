#!/usr/bin/env bash
# Installs the built package with apt into a fresh minimal root of SUITE,
# shows its window there (Xvfb inside the root, the window found with
# xdotool and measured with xwininfo, a screenshot taken), purges it, and
# checks that the purge left no file behind: the root's file list after the
# purge must be the one from before the install.
#
#   install-show-purge.sh DEBDIR OUTDIR [SUITE]
#
# DEBDIR holds vantorel_*.deb (from package-in-clean-root.sh); OUTDIR gets
# the screenshot and the file lists. SUITE is bookworm unless given.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/ci/lib/package-stage.sh
source "$here/lib/package-stage.sh"
package_stage_args "$@"
package_stage_work installroot

# Everything in the root but what changes by itself: apt's and dpkg's own
# books, caches, logs, the mounted file systems and the scratch folders.
file_list() {
  root_run "$root" find / -xdev \
    \( -path /proc -o -path /sys -o -path /dev -o -path /tmp -o -path /var/tmp \
       -o -path /run -o -path /var/log -o -path /var/cache -o -path /var/lib/apt \
       -o -path /home -o -path /root \
       -o -path /var/lib/dpkg/status -o -path /var/lib/dpkg/status-old \
       -o -path /var/lib/dpkg/available -o -path /var/lib/dpkg/lock\* \
       -o -path /var/lib/dpkg/triggers -o -path /var/lib/dpkg/updates \
       -o -path /etc/ld.so.cache \) -prune -o -printf '%y %p\n' | LC_ALL=C sort
}

stage "making a $suite root with Xvfb, xdotool, x11-utils and imagemagick"
make_root "$suite" "$root" xvfb xauth xdotool x11-utils imagemagick
root_add_user "$root" user
root_run "$root" apt-get -q update >/dev/null

packages() { root_run "$root" dpkg-query -W -f '${db:Status-Abbrev} ${binary:Package}\n' | LC_ALL=C sort; }
file_list >"$out/files-before.txt"
packages >"$out/packages-before.txt"
stage "apt-get install ./$(basename "$deb")"
cp "$deb" "$root/tmp/"
root_apt "$root" "/tmp/$(basename "$deb")"
root_run "$root" dpkg -L vantorel >"$out/package-files.txt"

stage "starting the program under Xvfb in the root"
cat >"$root/tmp/show.sh" <<'SHOW'
#!/bin/sh
# Runs inside the root as a normal user: Xvfb, the program with no platform
# chosen, its main window found, measured and photographed.
set -eu
export XDG_RUNTIME_DIR=$(mktemp -d)
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$XDG_RUNTIME_DIR/display" 2>/dev/null &
xvfb=$!
i=0
while [ ! -s "$XDG_RUNTIME_DIR/display" ]; do
  i=$((i + 1)); [ $i -lt 100 ] || { echo "Xvfb did not start" >&2; exit 1; }; sleep 0.1
done
export DISPLAY=:$(cat "$XDG_RUNTIME_DIR/display")
vantorel 2>"$XDG_RUNTIME_DIR/vantorel.err" &
pid=$!
status=0
wid=$(timeout 30 xdotool search --sync --onlyvisible --pid "$pid" --name '^Vantorel$' | head -n 1) ||
  status=1
if [ $status -eq 0 ]; then
  xwininfo -id "$wid" | tee /tmp/xwininfo.txt
  grep -q "Map State: IsViewable" /tmp/xwininfo.txt || status=1
  sleep 1 # let it paint
  import -window root /tmp/installed-window.png || status=1
else
  echo "no main window within 30 s" >&2
  cat "$XDG_RUNTIME_DIR/vantorel.err" >&2
fi
kill "$pid" 2>/dev/null || true
kill "$xvfb" 2>/dev/null || true
wait 2>/dev/null || true
exit $status
SHOW
chmod 755 "$root/tmp/show.sh"
root_run_as "$root" user /tmp/show.sh
cp "$root/tmp/installed-window.png" "$root/tmp/xwininfo.txt" "$out/"
echo "screenshot: $out/installed-window.png"

# The dependencies the install brought go too: nothing installed before
# recommends or suggests them into staying.
stage "apt-get purge --autoremove vantorel"
root_run "$root" apt-get -q -o Dpkg::Use-Pty=0 -o APT::AutoRemove::RecommendsImportant=false \
  -o APT::AutoRemove::SuggestsImportant=false purge -y --autoremove vantorel
# apt keeps a package that satisfies one alternative of an installed
# package's dependency (fonts-liberation2 for fontconfig-config's list of
# fonts): it came with vantorel, so it goes too, by name.
kept=$(packages | LC_ALL=C comm -13 "$out/packages-before.txt" - | awk '{print $2}')
if [[ -n "$kept" ]]; then
  echo "purging what came with vantorel and apt keeps: $kept"
  # shellcheck disable=SC2086
  root_run "$root" apt-get -q -o Dpkg::Use-Pty=0 purge -y $kept
fi
rm -f "$root/tmp/$(basename "$deb")"
file_list >"$out/files-after.txt"
packages >"$out/packages-after.txt"
if ! diff -u "$out/packages-before.txt" "$out/packages-after.txt" >&2; then
  echo "the purge left the installed packages different from before the install (above)" >&2
  exit 1
fi
if ! diff -u "$out/files-before.txt" "$out/files-after.txt" >"$out/files.diff"; then
  cat "$out/files.diff" >&2
  echo "the purge left the root different from before the install (above)" >&2
  exit 1
fi
left=0
while read -r f; do
  [[ "$f" == / || "$f" == /. ]] && continue
  if [[ -e "$root$f" && ! -d "$root$f" ]]; then echo "left behind: $f" >&2; left=1; fi
done <"$out/package-files.txt"
[[ $left -eq 0 ]] || exit 1
echo "purged: the root's $(wc -l <"$out/files-after.txt") entries are the ones from before the install"
stage "done"
