#!/usr/bin/env bash
# Installs the Debian packages listed in scripts/deps/<list>.txt that are not
# installed yet. Usage: install-deps.sh run|test|bench|package ...
#
# Each line of a list names one package, or gives alternatives in Debian's
# relation syntax, as in debian/control: "fonts-liberation (>= 1:2.1) |
# fonts-liberation2". An alternative counts as installed when its package is
# installed in a version that meets its bound; otherwise the first
# alternative that the archive offers in such a version is installed. That
# is how one list serves Debian releases that package the same thing under
# different names. Text after "#" is a comment.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

trim() {
  local s=$1
  s=${s#"${s%%[![:space:]]*}"}
  printf '%s' "${s%"${s##*[![:space:]]}"}"
}

wanted=()
for list in "$@"; do
  [[ -f "$here/deps/$list.txt" ]] || { echo "install-deps.sh: no list $list" >&2; exit 64; }
  while IFS= read -r line; do
    line=${line%%#*}
    line=$(trim "$line")
    [[ -n "$line" ]] && wanted+=("$line")
  done < "$here/deps/$list.txt"
done

# meets VERSION "OP BOUND": whether VERSION satisfies the relation.
meets() {
  local version=$1 op bound
  [[ -z "$2" ]] && return 0
  read -r op bound <<<"$2"
  case $op in
    '>=') op=ge ;; '<=') op=le ;; '=') op=eq ;; '>>') op=gt ;; '<<') op=lt ;;
    *) echo "install-deps.sh: unknown relation '$2'" >&2; exit 64 ;;
  esac
  dpkg --compare-versions "$version" "$op" "$bound"
}

# Splits one alternative "name (op bound)" into the globals alt_name and
# alt_bound.
split_alternative() {
  local alt
  alt=$(trim "$1")
  alt_name=${alt%%[ (]*}
  alt_bound=
  if [[ "$alt" == *"("*")"* ]]; then
    alt_bound=${alt#*(}
    alt_bound=${alt_bound%)*}
  fi
}

# The first alternative of LINE whose version from VERSION_OF NAME (empty
# for none) meets its bound: its name is left in alt_name and the status is
# 0; else the status is 1 and alt_name is the last alternative.
first_meeting() {
  local version_of=$1 alt version
  local -a alts
  IFS='|' read -r -a alts <<<"$2"
  for alt in "${alts[@]}"; do
    split_alternative "$alt"
    version=$("$version_of" "$alt_name")
    [[ -n "$version" ]] || continue
    meets "$version" "$alt_bound" && return 0
  done
  return 1
}

# The version of NAME installed for this machine's own architecture (or for
# all), empty when it is not installed. With a foreign architecture added
# (dpkg --add-architecture), dpkg-query prints one line for each
# architecture a package is known in; only the native one counts here, as
# apt-get installs the native one.
native_arch=$(dpkg --print-architecture)
installed_version() {
  local arch status version
  while IFS='|' read -r arch status version; do
    if [[ ( "$arch" == "$native_arch" || "$arch" == all ) && "$status" == "install ok installed" ]]; then
      echo "$version"
      return
    fi
  done < <(dpkg-query -W -f='${Architecture}|${Status}|${Version}\n' "$1" 2>/dev/null || true)
}

candidate_version() {
  local candidate
  candidate=$(apt-cache policy "$1" 2>/dev/null | sed -n 's/^ *Candidate: //p')
  if [[ -n "$candidate" && "$candidate" != "(none)" ]]; then echo "$candidate"; fi
}

installed() { first_meeting installed_version "$1"; }

# The package to install for one line: the first alternative whose candidate
# version meets its bound (the last one when none does, for apt to explain).
choose() {
  first_meeting candidate_version "$1" || true
  echo "$alt_name"
}

missing=()
for relation in "${wanted[@]}"; do
  installed "$relation" || missing+=("$relation")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
if [[ $(id -u) -ne 0 ]]; then sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
packages=()
for relation in "${missing[@]}"; do
  packages+=("$(choose "$relation")")
done
echo "Installing: ${packages[*]}"
"${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${packages[@]}"
