"""Drives Debian's Firefox ESR through WebDriver BiDi (Debian has no
geckodriver).

Browser starts one Firefox with a private profile on the given display (it
needs one for WebGL even headless: an Xvfb, so llvmpipe), reads the BiDi
address from its standard error and opens a session. Page is one window of
it, with the same calls as devtools.Page. The frame probe goes first into
the page's <head>, as for WebKit (head_script).
"""

import base64
import json
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time

import devtools
from devtools import procstat, websocket

FIREFOX = shutil.which("firefox-esr") or "firefox-esr"
LISTENING = re.compile(rb"WebDriver BiDi listening on (ws://[0-9.:]+)")


class Browser:
    """One Firefox process. prefs go into the profile's user.js."""

    # Not a preload script (script.addPreloadScript): Firefox ESR 140 then
    # reports "Error: Permission denied to access property "length"" in the
    # console of every page it loads, even for an empty one.
    head_script = devtools.FRAME_PROBE

    def __init__(self, env, scale=1, prefs=None, time_limit=280):
        self.connection = None
        self.scale = scale
        self.profile = tempfile.mkdtemp(prefix="quiltwork-firefox-")
        all_prefs = {"layout.css.devPixelsPerPx": "%g" % scale}
        all_prefs.update(prefs or {})
        with open(os.path.join(self.profile, "user.js"), "w") as f:
            for name, value in all_prefs.items():
                f.write("user_pref(%s, %s);\n" % (json.dumps(name), json.dumps(value)))
        self.process = subprocess.Popen(
            [FIREFOX, "-no-remote", "-profile", self.profile, "--remote-debugging-port=0",
             "--headless"],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE, start_new_session=True, preexec_fn=procstat.die_with_parent)
        self._timer = threading.Timer(time_limit, self.close)
        self._timer.daemon = True
        self._timer.start()
        address = self._read_address()
        try:
            self.connection = Connection(address + "/session")
            self.connection.call("session.new", capabilities={})
            self.connection.call("session.subscribe", events=["log.entryAdded"])
        except (OSError, RuntimeError, websocket.WebSocketException):
            self.close()
            raise

    def _read_address(self):
        found = []

        def read():
            # Firefox goes on writing to standard error: keep draining it.
            for line in self.process.stderr:
                if not found:
                    match = LISTENING.search(line)
                    if match:
                        found.append(match.group(1).decode())

        threading.Thread(target=read, daemon=True).start()
        deadline = time.monotonic() + 30
        while not found:
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.close()
                raise RuntimeError("firefox gave no WebDriver BiDi address")
            time.sleep(0.02)
        return found[0]

    def new_page(self, probe_frames=True):
        """A new window on about:blank. (A window, not a tab: a tab in the
        background draws no frames.) The frame probe comes from the page's
        server (head_script), so probe_frames changes nothing here."""
        del probe_frames
        context = self.connection.call("browsingContext.create", type="window")["context"]
        page = Page(self.connection, context)
        # What a 1280x800 laptop screen leaves under the browser's bars.
        page.viewport(1280, 713)
        return page

    def close(self):
        self._timer.cancel()
        procstat.end_group(self.process)
        if self.connection:
            self.connection.close()
        shutil.rmtree(self.profile, ignore_errors=True)


class Connection(devtools.Connection):
    """The BiDi websocket: the same numbered calls and kept events as
    DevTools', with BiDi's error form."""

    def wait(self, call_id):
        while True:
            message = json.loads(self.ws.recv())
            if message.get("id") == call_id:
                if message.get("type") == "error":
                    raise RuntimeError("%s: %s" % (message.get("error"), message.get("message")))
                return message.get("result", {})
            if message.get("type") == "event":
                self.events.append(message)

    def pump(self, seconds=0.0):
        self.ws.settimeout(max(seconds, 0.001))
        try:
            while True:
                message = json.loads(self.ws.recv())
                if message.get("type") == "event":
                    self.events.append(message)
        except websocket.WebSocketTimeoutException:
            pass
        finally:
            self.ws.settimeout(30)


def plain(value):
    """A BiDi remote value as a Python value."""
    kind = value["type"]
    if kind in ("undefined", "null"):
        return None
    if kind in ("array", "set"):
        return [plain(v) for v in value.get("value", [])]
    if kind == "object":
        return {k if isinstance(k, str) else plain(k): plain(v) for k, v in value.get("value", [])}
    if kind == "number" and isinstance(value["value"], str):
        return float(value["value"])  # NaN, Infinity, -0
    return value.get("value")


class Page(devtools.PageBase, devtools.ActionsInput):
    """One window of the browser."""

    def __init__(self, connection, context):
        self.connection = connection
        self.context = context
        self.call = connection.call

    def open(self, url):
        self.call("browsingContext.navigate", context=self.context, url=url, wait="complete")

    def evaluate(self, expression):
        result = self.call("script.evaluate", expression=expression,
                           target={"context": self.context}, awaitPromise=True,
                           resultOwnership="none")
        if result.get("type") == "exception":
            raise RuntimeError(result["exceptionDetails"].get("text"))
        return plain(result["result"])

    def browser_console(self):
        """[(type, text)] of what the page's console got so far: its console
        calls, and the browser's own warnings and errors about the page."""
        self.connection.pump()
        entries = []
        for event in self.connection.events:
            params = event.get("params", {})
            if (event["method"] != "log.entryAdded"
                    or params.get("source", {}).get("context") != self.context):
                continue
            kind = params.get("method") if params.get("type") == "console" else params["level"]
            entries.append(({"warn": "warning"}.get(kind, kind), params.get("text", "")))
        return entries

    def phone_screen(self, width, height):
        """A viewport of a phone's size (desktop Firefox has no mobile
        layout: the viewport tag does not count)."""
        self.viewport(width, height)

    def viewport(self, width, height):
        self.call("browsingContext.setViewport", context=self.context,
                  viewport={"width": width, "height": height})

    def choose_files(self, selector, paths):
        """Chooses files with the page's file button, as a person does."""
        node = self.call("script.evaluate", expression="document.querySelector(%s)"
                         % json.dumps(selector), target={"context": self.context},
                         awaitPromise=False, resultOwnership="root")["result"]
        self.call("input.setFiles", context=self.context,
                  element={"sharedId": node["sharedId"]}, files=list(paths))

    def perform(self, *sources):
        self.call("input.performActions", context=self.context, actions=list(sources))

    def screenshot_png(self, width=800, height=600):
        result = self.call("browsingContext.captureScreenshot", context=self.context,
                           clip={"type": "box", "x": 0, "y": 0, "width": width,
                                 "height": height})
        return base64.b64decode(result["data"])

    def close(self):
        try:
            self.call("browsingContext.close", context=self.context)
        except (RuntimeError, OSError, websocket.WebSocketException):
            pass
