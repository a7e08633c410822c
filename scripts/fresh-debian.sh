#!/usr/bin/env bash
# Runs the README's commands as a new user would: on a minimal Debian
# (debootstrap --variant=minbase, plus git) made in a chroot, in a clone of
# this checkout's committed HEAD at /root/qw there, with only PATH, HOME
# and LANG set.
#
#   scripts/fresh-debian.sh [--release trixie|bookworm] [--keep DIR] [COMMAND]
#
# --release  the Debian release to make (default trixie, Debian 13; CI
#            already runs on Debian 12, bookworm)
# --keep DIR makes the chroot in DIR, or reuses the one there, and leaves it
#            in place: its packages then stay between runs
# COMMAND    a shell command to run in /root/qw instead of the default,
#            "scripts/run-demo.sh && scripts/test-all.sh"
#
# It prints how long each of the README's commands took and how much it
# grew the machine. Runs as root on a Debian machine, with debootstrap
# (installed here if missing), the network of the machine's own apt sources
# (whose suites it copies, with the release's name) and about 8 GB of disk.
set -euo pipefail
cd "$(dirname "$0")/.."

release=trixie
keep=""
while [ $# -gt 0 ]; do
  case $1 in
    --release) release=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    -*) echo "fresh-debian.sh: no option \"$1\" (--release, --keep)" >&2; exit 2 ;;
    *) break ;;
  esac
done
[ $# -le 1 ] || { echo "fresh-debian.sh: give COMMAND as one argument" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "fresh-debian.sh: run as root (chroot and mounts need it)" >&2; exit 1; }
# shellcheck source=/dev/null
host=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$host" ] || { echo "fresh-debian.sh: this machine names no Debian release" >&2; exit 1; }

# The machine's own apt sources, deb822 or one-line, with its release's
# name turned into the one asked for: the same archive, updates and security.
sources=$(mktemp)
trap 'rm -f "$sources"' EXIT
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list; do
  [ -f "$file" ] || continue
  case $file in
    *.sources) sed "s/\b$host\b/$release/g" "$file" >>"$sources"; echo >>"$sources" ;;
    *) grep -E '^deb ' "$file" | sed "s/\b$host\b/$release/g" >>"$sources.list" || true ;;
  esac
done
mirror=$(awk '/^URIs:/ { print $2; exit }' "$sources")
[ -n "$mirror" ] || mirror=$(awk '$1 == "deb" && $0 !~ /security/ { print $2; exit }' "$sources.list" 2>/dev/null || true)
[ -n "$mirror" ] || { echo "fresh-debian.sh: no Debian archive in this machine's apt sources" >&2; exit 1; }

if [ -n "$keep" ]; then
  root=$(realpath -m "$keep")
else
  root=$(mktemp -d /var/tmp/fresh-debian-XXXXXX)/root
fi
mounts=(proc sys dev dev/pts dev/shm)
cleanup() {
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    if mountpoint -q "$root/${mounts[i]}"; then umount -l "$root/${mounts[i]}"; fi
  done
  if [ -z "$keep" ]; then
    if findmnt -rn -o TARGET | grep -q "^$root"; then
      echo "fresh-debian.sh: $root is left: something is still mounted in it" >&2
    else
      rm -rf --one-file-system "$(dirname "$root")"
    fi
  fi
  rm -f "$sources" "$sources.list"
}
trap cleanup EXIT

if [ ! -x "$root/bin/sh" ]; then
  command -v debootstrap >/dev/null || apt-get install -y -qq debootstrap >/dev/null
  echo "fresh-debian.sh: making a minimal Debian $release in $root"
  start=$SECONDS
  debootstrap --variant=minbase "$release" "$root" "$mirror" >/dev/null
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  rm -f "$root/etc/apt/sources.list"
  if [ -s "$sources" ]; then cp "$sources" "$root/etc/apt/sources.list.d/debian.sources"; fi
  if [ -s "$sources.list" ]; then cp "$sources.list" "$root/etc/apt/sources.list"; fi
  echo "fresh-debian.sh: made in $((SECONDS - start)) s"
fi
for m in "${mounts[@]}"; do
  mountpoint -q "$root/$m" || mount --bind "/$m" "$root/$m"
done

inside() {
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    sh -c "$1"
}
inside 'command -v git >/dev/null ||
  { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq git >/dev/null; }'
rm -rf "$root/root/qw" "$root/root/qw.git"
git clone -q --bare "$(pwd)" "$root/root/qw.git"
inside 'git clone -q /root/qw.git /root/qw'
echo "fresh-debian.sh: /root/qw is at $(git rev-parse --short HEAD) ($release)"

# step COMMAND: runs it in the clone; says how long it took and what it installed.
step() {
  local before start status=0
  before=$(du -sxm "$root" | cut -f1)
  start=$SECONDS
  inside "cd /root/qw && $1" || status=$?
  local growth=$(($(du -sxm "$root" | cut -f1) - before))
  if [ $status -ne 0 ]; then
    echo "fresh-debian.sh: '$1' failed with status $status after $((SECONDS - start)) s" >&2
    exit $status
  fi
  echo "fresh-debian.sh: '$1' passed in $((SECONDS - start)) s; the machine grew by $growth MB"
}
if [ $# -eq 1 ]; then
  step "$1"
else
  step scripts/run-demo.sh
  step scripts/test-all.sh
fi
