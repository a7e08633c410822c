"""Drives WebKitGTK's MiniBrowser through WebKitWebDriver, over classic
WebDriver (HTTP, with urllib).

Browser starts one WebKitWebDriver on the given display (an Xvfb) and opens
a session with MiniBrowser in automation mode. Page is one window of it,
with the same calls as devtools.Page. Classic WebDriver has no console and
runs no script before the page's own: HEAD_PROBE, which counts frames and
keeps what the console gets, must go first into the page's <head>
(devtools.PageServer's head_script, or page_copy for a file:// page).
"""

import base64
import glob
import json
import os
import shutil
import socket
import subprocess
import threading
import time
import urllib.error
import urllib.request

import devtools
from devtools import procstat

WEBKIT_DRIVER = shutil.which("WebKitWebDriver") or "WebKitWebDriver"
# libwebkit2gtk-4.1-0 puts it in the multiarch library folder.
MINIBROWSER = (glob.glob("/usr/lib/*/webkit2gtk-4.1/MiniBrowser") or ["MiniBrowser"])[0]

# The console's calls and the page's uncaught errors, kept for
# browser_console().
CONSOLE_PROBE = """
window.quiltworkConsole = [];
(function() {
  ["log", "info", "warn", "error", "debug"].forEach(function(kind) {
    var call = console[kind];
    console[kind] = function() {
      window.quiltworkConsole.push([kind == "warn" ? "warning" : kind,
                                    Array.prototype.join.call(arguments, " ")]);
      return call.apply(console, arguments);
    };
  });
  addEventListener("error", function(e) {
    window.quiltworkConsole.push(["error", String(e.message)]);
  });
  addEventListener("unhandledrejection", function(e) {
    window.quiltworkConsole.push(["error", "Unhandled Promise Rejection: " + e.reason]);
  });
})();
"""
HEAD_PROBE = devtools.FRAME_PROBE + CONSOLE_PROBE


def page_copy(path, folder, script=HEAD_PROBE):
    """A copy of the page at path in folder, with script first in it, for
    opening from file://."""
    with open(path, "rb") as f:
        text = devtools.with_head_script(f.read(), script)
    copy = os.path.join(folder, os.path.basename(path))
    with open(copy, "wb") as f:
        f.write(text)
    return copy


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Browser:
    """One WebKitWebDriver with one MiniBrowser session. browser_args go to
    MiniBrowser (--enable-webgl=false...)."""

    head_script = HEAD_PROBE

    def __init__(self, env, browser_args=(), time_limit=280):
        self.session = None
        self.current = None  # the window WebDriver talks to
        self.port = free_port()
        self.process = subprocess.Popen(
            [WEBKIT_DRIVER, "--port=%d" % self.port, "--host=127.0.0.1"],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True, preexec_fn=procstat.die_with_parent)
        self._timer = threading.Timer(time_limit, self.close)
        self._timer.daemon = True
        self._timer.start()
        self.base = "http://127.0.0.1:%d" % self.port
        deadline = time.monotonic() + 30
        while True:
            try:
                self.request("GET", "/status")
                break
            except (OSError, urllib.error.URLError):
                if self.process.poll() is not None or time.monotonic() > deadline:
                    self.close()
                    raise RuntimeError("WebKitWebDriver did not start")
                time.sleep(0.05)
        # Without --automation MiniBrowser never answers the session.
        options = {"binary": MINIBROWSER, "args": ["--automation"] + list(browser_args)}
        try:
            self.session = self.request("POST", "/session", {"capabilities": {"alwaysMatch": {
                "webkitgtk:browserOptions": options}}})["sessionId"]
            # The session's own window, never closed: a new window is
            # opened from it once the window last talked to has gone.
            self.first_window = self.call("GET", "/window")
        except (OSError, RuntimeError, urllib.error.URLError):
            self.close()
            raise

    def request(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=60) as response:
                return json.loads(response.read() or b"{}").get("value")
        except urllib.error.HTTPError as error:
            raise RuntimeError("%s %s: %s" % (method, path, error.read().decode()))

    def call(self, method, path, body=None):
        """A command of the session."""
        return self.request(method, "/session/%s%s" % (self.session, path), body)

    def new_page(self, probe_frames=True):
        """A new window (a new tab is hidden and draws no frames). The
        probes come from the page's server (head_script), so probe_frames
        changes nothing here."""
        del probe_frames
        if self.current is None:
            self.call("POST", "/window", {"handle": self.first_window})
            self.current = self.first_window
        handle = self.call("POST", "/window/new", {"type": "window"})["handle"]
        page = Page(self, handle)
        page.call("POST", "/window/rect", {"width": 1280, "height": 800})  # a laptop's screen
        return page

    def close(self):
        self._timer.cancel()
        if self.session:
            try:
                self.request("DELETE", "/session/" + self.session)
            except (OSError, RuntimeError, urllib.error.URLError):
                pass
            self.session = None
        procstat.end_group(self.process)


class Page(devtools.PageBase, devtools.ActionsInput):
    """One window. WebDriver talks to one window at a time: each call
    switches to this one first."""

    def __init__(self, browser, handle):
        self.browser = browser
        self.handle = handle

    def call(self, method, path, body=None):
        if self.browser.current != self.handle:
            self.browser.call("POST", "/window", {"handle": self.handle})
            self.browser.current = self.handle
        return self.browser.call(method, path, body)

    def open(self, url):
        self.call("POST", "/url", {"url": url})
        self.wait_loaded(url)

    def evaluate(self, expression):
        # Indirectly, as the global code that the other engines evaluate.
        return self.call("POST", "/execute/sync",
                         {"script": "return (0, eval)(arguments[0]);", "args": [expression]})

    def browser_console(self):
        return [tuple(entry) for entry in self.evaluate("window.quiltworkConsole || []")]

    def phone_screen(self, width, height):
        """A viewport of a phone's size (MiniBrowser has no mobile layout:
        the viewport tag does not count)."""
        self.viewport(width, height)

    def viewport(self, width, height):
        """A window whose viewport is width x height: the window's own size
        less what its frame takes. (MiniBrowser will not be narrower than
        447 pixels.) The window is resized after the call has returned, so
        the viewport is read once it has stopped changing; on a busy
        machine a size read too early made the window 1 pixel high."""
        self.call("POST", "/window/rect", {"width": width, "height": height})
        inner = self._settled_viewport()
        for _ in range(4):
            if inner == [width, height]:
                return
            rect = self.call("GET", "/window/rect")
            self.call("POST", "/window/rect", {"width": rect["width"] + width - inner[0],
                                               "height": rect["height"] + height - inner[1]})
            again = self._settled_viewport()
            if again == inner:
                return  # as near as the window goes
            inner = again

    def _settled_viewport(self, timeout=10):
        """[innerWidth, innerHeight] once three reads 0.1 s apart agree."""
        end = time.monotonic() + timeout
        reads = [self.evaluate("[innerWidth, innerHeight]")]
        while time.monotonic() < end and (len(reads) < 3 or reads[-3:].count(reads[-1]) < 3):
            time.sleep(0.1)
            reads.append(self.evaluate("[innerWidth, innerHeight]"))
        return reads[-1]

    def choose_files(self, selector, paths):
        """Chooses files with the page's file button, as a person does."""
        element = self.call("POST", "/element", {"using": "css selector", "value": selector})
        element_id = list(element.values())[0]
        self.call("POST", "/element/%s/value" % element_id, {"text": "\n".join(paths)})

    def perform(self, *sources):
        self.call("POST", "/actions", {"actions": list(sources)})
        self.call("DELETE", "/actions")

    def screenshot_png(self, width=800, height=600):
        """The viewport's screenshot, cropped (the element screenshot of a
        canvas is wrong in WebKit), in device pixels."""
        png = base64.b64decode(self.call("GET", "/screenshot"))
        ratio = self.evaluate("devicePixelRatio")
        return subprocess.run(
            ["convert", "png:-", "-crop", "%dx%d+0+0" % (width * ratio, height * ratio),
             "+repage", "png:-"], input=png, capture_output=True, check=True,
            timeout=20).stdout

    def close(self):
        try:
            self.call("DELETE", "/window")
        except (OSError, RuntimeError, urllib.error.URLError):
            pass
        self.browser.current = None
