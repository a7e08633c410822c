#!/usr/bin/env bash
# Fetches Debian source packages at pinned versions and unpacks them into a
# cache, leaving the machine's apt configuration alone:
#
#   scripts/fetch-sources.sh NAME=VERSION...     e.g. glfw3=3.4-3 glew=2.2.0-4
#
# prints one line per package, the folder of its unpacked tree. The archive
# is the one this machine's own apt sources name; apt checks each download
# against the archive's signed index. The cache is
# ${QUILTWORK_CACHE:-${XDG_CACHE_HOME:-~/.cache}/quiltwork}/sources, and a
# package already unpacked there is not fetched again.
set -euo pipefail

[ $# -gt 0 ] || { echo "usage: $0 NAME=VERSION..." >&2; exit 2; }
cache=${QUILTWORK_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quiltwork}/sources
mkdir -p "$cache"

# The first archive address the machine's sources give for the main Debian
# suites (not the security archive), from deb822 files or sources.list.
archive_uri() {
  local uri
  uri=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
    awk '/^URIs:/ { for (i = 2; i <= NF; i++) print $i }' | grep -v -- '-security' | head -n 1)
  if [ -z "$uri" ]; then
    uri=$(grep -hs '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list |
      sed 's/\[[^]]*\]//' | awk '{ print $2 }' | grep -v -- '-security' | head -n 1)
  fi
  [ -n "$uri" ] || { echo "$0: no Debian archive in this machine's apt sources" >&2; exit 1; }
  echo "$uri"
}

apt_state=$cache/.apt
apt_options=(
  -o "Dir::Etc::SourceList=/dev/null"
  -o "Dir::Etc::SourceParts=$apt_state/sources.list.d"
  -o "Dir::State::Lists=$apt_state/lists"
  -o "Dir::Cache=$apt_state/cache"
  -o "Debug::NoLocking=1"
  -o "APT::Sandbox::User=root"
)
updated=no

# Reads the source indexes of the stable suites once per run, and only when
# a package is not in the cache yet.
update_indexes() {
  [ "$updated" = yes ] && return
  mkdir -p "$apt_state/sources.list.d" "$apt_state/lists/partial" "$apt_state/cache/archives/partial"
  cat >"$apt_state/sources.list.d/debian-src.sources" <<EOF
Types: deb-src
URIs: $(archive_uri)
Suites: bookworm trixie
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  apt-get "${apt_options[@]}" -qq update >&2
  updated=yes
}

for package in "$@"; do
  case $package in
    *=*) ;;
    *) echo "$0: '$package' is not NAME=VERSION" >&2; exit 2 ;;
  esac
  name=${package%%=*}
  version=${package#*=}
  tree=$cache/$name-$version
  if [ ! -f "$tree/.unpacked" ]; then
    update_indexes
    downloads=$cache/downloads/$name-$version
    mkdir -p "$downloads"
    (cd "$downloads" && apt-get "${apt_options[@]}" -qq source --download-only "$name=$version" >&2)
    rm -rf "$tree" "$downloads/tree"
    # Unpacked beside its files, so that the tarball links dpkg-source makes
    # stay there; its chatter is shown only when it fails.
    if ! log=$(cd "$downloads" && dpkg-source -x "${name}_${version#*:}.dsc" tree 2>&1); then
      echo "$log" >&2
      exit 1
    fi
    mv "$downloads/tree" "$tree"
    touch "$tree/.unpacked"
  fi
  echo "$tree"
done
