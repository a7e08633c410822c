#!/usr/bin/env bash
# Builds the browser pages (scripts/web-build.sh), says where they are and
# opens quiltwork.html. With a display it opens in your browser; as root,
# where browsers refuse to run with their sandbox, in Chromium without it.
# With no display it loads the page in headless Chromium (SwiftShader),
# saves the canvas as build-web/quiltwork-web.png and says where the
# picture is.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

source scripts/needs.sh
scripts/web-build.sh >/dev/null
page="$root/build-web/quiltwork.html"
echo "The pages are $page and $root/build-web/quiltwork_inline.html:" \
  "open one in a browser with WebGL 2."
if [ "$(uname)" = Darwin ]; then
  exec open "$page"
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  if [ "$(id -u)" -eq 0 ]; then
    needs web chromium
    exec chromium --no-sandbox "$page"
  fi
  if command -v xdg-open >/dev/null; then
    exec xdg-open "$page"
  fi
  exec chromium "$page"
fi

needs web chromium /usr/lib/python3/dist-packages/websocket
picture="$root/build-web/quiltwork-web.png"
# Debian's python3-websocket: a Python of its own first on PATH may not see it.
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3
"$python" - "$page" "$picture" <<'PY'
import sys, time
sys.path.insert(0, "testing")
import devtools

page_path, picture = sys.argv[1], sys.argv[2]
browser = devtools.Browser("swiftshader")
try:
    page = browser.new_page()
    page.open("file://" + page_path)
    deadline = time.monotonic() + 30
    while not page.frames():
        if page.status() or time.monotonic() > deadline:
            sys.exit("quiltwork.html drew no frame: %s" % page.console_panel())
        time.sleep(0.05)
    with open(picture, "wb") as f:
        f.write(page.screenshot_png())
    for stream, text in page.console_panel():
        (sys.stderr if stream == "stderr" else sys.stdout).write(text)
finally:
    browser.close()
PY
echo "No display here: quiltwork.html ran in headless Chromium; its canvas is saved in $picture"
