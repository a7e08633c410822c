#!/usr/bin/env bash
# The package on a new machine, as a user gets it: installs DEB with apt,
# starts `quiltwork` in an empty folder under Xvfb and compares its window
# with docs/screenshot.png, saves a block file with red and blue swapped to
# the user's copy and waits for the swapped picture, then removes the
# package with apt and looks for any file of it left behind. Run as root on
# a machine made for it (the picture's tools are installed after the
# package, so that apt has to bring everything the package needs):
#
#   tests/packaging/apt-check.sh quiltwork_1.0_amd64.deb
set -euo pipefail
deb=$(readlink -f "$1")
top=$(cd "$(dirname "$0")/../.." && pwd)
export DEBIAN_FRONTEND=noninteractive
apt=(apt-get -y -qq -o DPkg::Lock::Timeout=600)

"${apt[@]}" update
before=$(df -k --output=used / | tail -1)
"${apt[@]}" install "$deb"
after=$(df -k --output=used / | tail -1)
echo "apt-check: installing the package and what it needs took $(((after - before) / 1024)) MB"
"${apt[@]}" install --no-install-recommends xvfb xauth xdotool imagemagick >/dev/null

work=$(mktemp -d)
mkdir "$work/empty" "$work/home"
cat >"$work/show.sh" <<'SHOW'
set -eu
# shot NAME: the window once two screenshots a moment apart agree.
shot() {
  previous=""
  for _ in $(seq 100); do
    sleep 0.2
    import -window root -depth 8 -crop 800x600+0+0 "ppm:$1" 2>/dev/null || continue
    if [ -n "$previous" ] && cmp -s "$1" "$previous"; then return 0; fi
    previous=$1.previous
    cp "$1" "$previous"
  done
  return 1
}
same() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = 0 ]; }
cd "$WORK/empty"
HOME=$WORK/home quiltwork >"$WORK/stdout" 2>"$WORK/stderr" &
for _ in $(seq 100); do xdotool search --onlyvisible --name '^Quiltwork$' >/dev/null && break; sleep 0.1; done
shot "$WORK/first.ppm"
same "$WORK/first.ppm" "$TOP/docs/screenshot.png" && echo "apt-check: the window is docs/screenshot.png"
copy=$WORK/home/.local/share/quiltwork
sed 's/texture(theTextureMap, theTexCoord)/texture(theTextureMap, theTexCoord).bgra/' \
  "$copy/Brindlewick.glsl" >"$WORK/swapped.glsl"
mv "$WORK/swapped.glsl" "$copy/Brindlewick.glsl"
convert "$TOP/docs/screenshot.png" -separate -swap 0,2 -combine "$WORK/swapped.png"
for _ in $(seq 50); do
  sleep 0.2
  import -window root -depth 8 -crop 800x600+0+0 "ppm:$WORK/saved.ppm"
  if same "$WORK/saved.ppm" "$WORK/swapped.png"; then
    echo "apt-check: the save to the user's copy is on the screen"
    break
  fi
done
xdotool key Escape
wait
SHOW
WORK=$work TOP=$top xvfb-run -a -s '-screen 0 1024x768x24' sh "$work/show.sh"
echo "apt-check: quiltwork's standard error: $(cat "$work/stderr")"
echo "apt-check: quiltwork's standard output:"
cat "$work/stdout"

files=$(dpkg -L quiltwork)
"${apt[@]}" remove quiltwork
left=""
for f in $files; do
  # Folders that other packages share (/usr/share/man/man1...) stay.
  if [ -e "$f" ] && ! [ -d "$f" ]; then left="$left $f"; fi
  if [ -d "$f" ] && [[ $f == */quiltwork ]]; then left="$left $f"; fi
done
if [ -z "$left" ]; then
  echo "apt-check: apt remove left no file of the package"
else
  echo "apt-check: apt remove left:$left"
  exit 1
fi
