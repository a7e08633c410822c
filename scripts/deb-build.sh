#!/usr/bin/env bash
# Builds the Debian package with Debian's own tools (debhelper through
# dpkg-buildpackage, debian/ in this tree):
#
#   scripts/deb-build.sh [OUT_DIR]     (default: build-deb)
#
# leaves quiltwork_<version>_<arch>.deb, its .buildinfo and .changes in
# OUT_DIR. dpkg-buildpackage builds in the folder it is given and writes
# beside it, so the tree is copied into OUT_DIR/src first: the checkout
# gets no build folder of debhelper's and nothing is written above it. The
# copy holds what git tracks and what it would track (edits not yet
# committed among them), or, outside git, everything but the build trees.
# Installs the deb set of install-deps.sh first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$root/build-deb}" && cd "${1:-$root/build-deb}" && pwd)

"$root/scripts/install-deps.sh" deb

rm -rf "$out/src"
mkdir "$out/src"
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # A file removed but not yet committed is still listed: left out.
  (cd "$root" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [[ -e $f || -L $f ]] && printf '%s\0' "$f"; done) |
    tar -C "$root" --null -T - -cf - | tar -C "$out/src" -xf -
else
  tar -C "$root" --exclude='./build*' --exclude=./out -cf - . | tar -C "$out/src" -xf -
fi
rm -f "$out"/quiltwork_*
(cd "$out/src" && dpkg-buildpackage -b -us -uc)
rm -rf "$out/src"
ls "$out"/quiltwork_*.deb
