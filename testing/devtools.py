"""Drives the system's Chromium through the DevTools protocol.

Browser starts one Chromium with a private profile, on SwiftShader
(headless) or on the X server's GL (Mesa llvmpipe under Xvfb), and lets it
pick its own DevTools port. Page is one tab: it navigates, evaluates
script, sends real input events (Input domain), takes screenshots and
collects the console. PageServer serves a folder over http on 127.0.0.1.
PageBase holds what every engine's page does through script alone
(bidi.py drives Firefox, webdriver.py WebKit, with the same calls).

Every process gets a time limit and dies with the test process.
"""

import base64
import functools
import http.server
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import procstat  # noqa: E402

try:
    import websocket
except ImportError:
    # A Python of its own first on PATH does not see Debian's modules.
    sys.path.append("/usr/lib/python3/dist-packages")
    import websocket

CHROMIUM = shutil.which("chromium") or "chromium"

# Counts the frames a page draws: each clear of a WebGL 2 drawing buffer
# starts one; the first one's performance.now() (from the start of the
# navigation) is kept. Counts the programs it links, and notes the
# extensions it asks for, too. The page's own code is left as it is.
FRAME_PROBE = """
window.quiltworkFrames = 0;
window.quiltworkLinks = 0;
window.quiltworkExtensions = [];
(function() {
  if (!window.WebGL2RenderingContext) return;  // a browser without WebGL 2
  var prototype = WebGL2RenderingContext.prototype;
  var clear = prototype.clear;
  prototype.clear = function(mask) {
    if (window.quiltworkFrames++ == 0) window.quiltworkFirstFrameMs = performance.now();
    window.quiltworkLastFrameMs = performance.now();
    return clear.call(this, mask);
  };
  var linkProgram = prototype.linkProgram;
  prototype.linkProgram = function(program) {
    window.quiltworkLinks++;
    window.quiltworkLastLinkMs = performance.now();
    return linkProgram.call(this, program);
  };
  var getExtension = prototype.getExtension;
  prototype.getExtension = function(name) {
    window.quiltworkExtensions.push(name);
    return getExtension.call(this, name);
  };
})();
"""


def renderer_args(renderer):
    """Chromium's flags for WebGL 2 on one renderer: "swiftshader"
    (headless) or "llvmpipe" (the X server's GL, needs DISPLAY)."""
    if renderer == "swiftshader":
        return ["--headless=new", "--use-angle=swiftshader", "--enable-unsafe-swiftshader"]
    if renderer == "llvmpipe":
        # Without the last flag Chromium blocklists WebGL 2 on llvmpipe.
        return ["--use-angle=gl", "--ignore-gpu-blocklist"]
    raise ValueError(renderer)


class Browser:
    """One Chromium process with a profile of its own."""

    def __init__(self, renderer="swiftshader", scale=1, env=None, extra_args=(),
                 profile=None, time_limit=280):
        self.connection = None
        self.profile = profile or tempfile.mkdtemp(prefix="quiltwork-chromium-")
        self._own_profile = profile is None
        args = [CHROMIUM] + renderer_args(renderer) + [
            "--user-data-dir=" + self.profile, "--remote-debugging-port=0",
            "--no-first-run", "--no-default-browser-check", "--disable-extensions",
            "--disable-background-networking", "--disable-component-update",
            "--disable-sync", "--password-store=basic", "--mute-audio",
            # A laptop's screen: wide enough for the canvas's 800x600
            # beside the page's panel.
            "--window-position=0,0", "--window-size=1280,800",
            "--force-device-scale-factor=%g" % scale,
            # Pages from file:// may read each other (the tests only open
            # their own build's).
            "--allow-file-access-from-files",
        ] + list(extra_args)
        if os.geteuid() == 0:
            args.append("--no-sandbox")
        args.append("about:blank")
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        if os.path.exists(port_file):
            os.remove(port_file)
        self.process = subprocess.Popen(
            args, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True, preexec_fn=procstat.die_with_parent)
        self._timer = threading.Timer(time_limit, self.close)
        self._timer.daemon = True
        self._timer.start()
        deadline = time.monotonic() + 30
        while True:
            try:
                with open(port_file) as f:
                    lines = f.read().split("\n")
                if len(lines) >= 2 and lines[1]:
                    break
            except OSError:
                pass
            if self.process.poll() is not None:
                self.close()
                raise RuntimeError("chromium exited with %d" % self.process.returncode)
            if time.monotonic() > deadline:
                self.close()
                raise RuntimeError("chromium gave no DevTools port")
            time.sleep(0.02)
        self.port = int(lines[0])
        self.connection = Connection("ws://127.0.0.1:%d%s" % (self.port, lines[1]))

    def new_page(self, probe_frames=True, before_page=""):
        """A new tab on about:blank, with the frame probe (and the script
        before_page) in every document it loads."""
        target = self.connection.call("Target.createTarget", url="about:blank")["targetId"]
        page = Page(Connection("ws://127.0.0.1:%d/devtools/page/%s" % (self.port, target)))
        if probe_frames or before_page:
            page.call("Page.addScriptToEvaluateOnNewDocument",
                      source=(FRAME_PROBE if probe_frames else "") + before_page)
        return page

    def renderer_pids(self):
        """{kind: [pid]} of Chromium's processes by their --type (renderer,
        gpu-process...); "browser" for the main one."""
        kinds = {"browser": [self.process.pid]}
        for pid in procstat.group_stats(self.process.pid):
            try:
                # Chromium rewrites its command line as one string.
                with open("/proc/%d/cmdline" % pid, "rb") as f:
                    cmdline = f.read().replace(b"\0", b" ").split()
            except OSError:
                continue
            for arg in cmdline:
                if arg.startswith(b"--type="):
                    kinds.setdefault(arg[7:].decode(), []).append(pid)
        return kinds

    def close(self):
        """Ends Chromium and everything it started; removes its profile."""
        self._timer.cancel()
        procstat.end_group(self.process)
        if self.connection:
            self.connection.close()
        if self._own_profile:
            shutil.rmtree(self.profile, ignore_errors=True)


class Connection:
    """One DevTools websocket: numbered calls, events kept in order."""

    def __init__(self, url):
        self.ws = websocket.create_connection(url, timeout=30, suppress_origin=True)
        self.next_id = 0
        self.events = []

    def send(self, method, **params):
        """Sends a call and returns its id without waiting for the answer."""
        self.next_id += 1
        self.ws.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        return self.next_id

    def wait(self, call_id):
        """The result of call call_id; events that come first are kept."""
        while True:
            message = json.loads(self.ws.recv())
            if message.get("id") == call_id:
                if "error" in message:
                    raise RuntimeError("%s" % message["error"])
                return message.get("result", {})
            if "method" in message:
                self.events.append(message)

    def call(self, method, **params):
        return self.wait(self.send(method, **params))

    def pump(self, seconds=0.0):
        """Takes in the events that have come, waiting up to seconds."""
        self.ws.settimeout(max(seconds, 0.001))
        try:
            while True:
                message = json.loads(self.ws.recv())
                if "method" in message:
                    self.events.append(message)
        except websocket.WebSocketTimeoutException:
            pass
        finally:
            self.ws.settimeout(30)

    def close(self):
        self.ws.close()


class PageBase:
    """What a page of any engine answers through its evaluate()."""

    def wait_loaded(self, url):
        """Returns once the document at url has loaded, for drivers whose
        navigation does not wait for it."""
        deadline = time.monotonic() + 30
        while self.evaluate("document.readyState") != "complete":
            if time.monotonic() > deadline:
                raise AssertionError("page did not load: " + url)
            time.sleep(0.02)

    def frames(self):
        """Frames drawn so far (see FRAME_PROBE)."""
        return self.evaluate("window.quiltworkFrames")

    def links(self):
        """Programs linked so far (see FRAME_PROBE)."""
        return self.evaluate("window.quiltworkLinks")

    def console_panel(self):
        """[(stream, text)] of the page's console panel: "stderr" for the
        lines marked as standard error, "stdout" for the others."""
        return [tuple(line) for line in self.evaluate(
            "Array.from(document.getElementById('console').children, "
            "e => [e.className == 'stderr' ? 'stderr' : 'stdout', e.textContent])")]

    def status(self):
        """The page's line about the program's end ("" while it runs)."""
        return self.evaluate("document.getElementById('status').textContent")

    def drop_files(self, x, y, paths):
        """Drops files at (x, y). Only Chromium's driver drags real files;
        here the page is sent a drop event with the files in it."""
        files = []
        for path in paths:
            with open(path, "rb") as f:
                files.append([os.path.basename(path), base64.b64encode(f.read()).decode()])
        self.evaluate("""((x, y, files) => {
            const dropped = new DataTransfer();
            for (const [name, data] of files)
                dropped.items.add(new File([Uint8Array.from(atob(data), c => c.charCodeAt(0))],
                                           name));
            document.elementFromPoint(x, y).dispatchEvent(new DragEvent('drop', {
                clientX: x, clientY: y, dataTransfer: dropped, bubbles: true,
                cancelable: true}));
        })(%d, %d, %s)""" % (x, y, json.dumps(files)))


# WebDriver's codes for the keys the tests press.
WEBDRIVER_KEYS = {"Escape": "\ue00c", "Tab": "\ue004", "Backspace": "\ue003", "Enter": "\ue007"}
WEBDRIVER_CONTROL = "\ue009"


class ActionsInput:
    """Real input through WebDriver's actions (BiDi and classic WebDriver
    take the same ones): the page's perform(*sources) sends them."""

    def _pointer(self, *actions):
        return {"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                "actions": list(actions)}

    def move_mouse(self, x, y):
        self.perform(self._pointer({"type": "pointerMove", "x": x, "y": y}))

    def send_mouse_moves(self, points):
        self.perform(self._pointer(*[{"type": "pointerMove", "x": x, "y": y, "duration": 0}
                                     for x, y in points]))

    def mouse_button(self, x, y, down):
        self.perform(self._pointer({"type": "pointerMove", "x": x, "y": y},
                                   {"type": "pointerDown" if down else "pointerUp",
                                    "button": 0}))

    def wheel(self, x, y, delta_y):
        self.perform({"type": "wheel", "id": "wheel", "actions": [
            {"type": "scroll", "x": x, "y": y, "deltaX": 0, "deltaY": delta_y}]})

    def touch(self, points):
        """One finger down at the first point, moved through the others, and
        lifted."""
        (x, y), rest = points[0], points[1:]
        self.perform({"type": "pointer", "id": "finger", "parameters": {"pointerType": "touch"},
                      "actions": [{"type": "pointerMove", "x": x, "y": y},
                                  {"type": "pointerDown", "button": 0}]
                      + [{"type": "pointerMove", "x": x, "y": y} for x, y in rest]
                      + [{"type": "pointerUp", "button": 0}]})

    def key(self, name, ctrl=False):
        """Presses and releases a key: one of WEBDRIVER_KEYS or a letter,
        with Control held if ctrl."""
        value = WEBDRIVER_KEYS.get(name, name)
        actions = [{"type": "keyDown", "value": value}, {"type": "keyUp", "value": value}]
        if ctrl:
            actions = ([{"type": "keyDown", "value": WEBDRIVER_CONTROL}] + actions
                       + [{"type": "keyUp", "value": WEBDRIVER_CONTROL}])
        self.perform({"type": "key", "id": "keyboard", "actions": actions})

    def type_text(self, text):
        """Types text key by key, without a pause between the keys."""
        self.perform({"type": "key", "id": "keyboard", "actions": [
            {"type": kind, "value": c} for c in text for kind in ("keyDown", "keyUp")]})


# DevTools' DOM key, code and key code of the keys the tests press.
DEVTOOLS_KEYS = {"Escape": ("Escape", "Escape", 27), "Tab": ("Tab", "Tab", 9),
                 "Enter": ("Enter", "Enter", 13),
                 "Backspace": ("Backspace", "Backspace", 8)}
DEVTOOLS_CONTROL = 2  # Input.dispatchKeyEvent's modifiers


class Page(PageBase):
    """One tab."""

    def __init__(self, connection):
        self.connection = connection
        self.call = connection.call
        self.call("Runtime.enable")
        self.call("Page.enable")
        # The browser's own messages about the page (deprecations...).
        self.call("Log.enable")

    def open(self, url):
        """Navigates and waits until the document has loaded."""
        self.call("Page.navigate", url=url)
        self.wait_loaded(url)

    def evaluate(self, expression):
        """The value of a script expression (JSON-able values only)."""
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError(result["exceptionDetails"])
        return result["result"].get("value")

    def browser_console(self):
        """[(type, text)] of what the page's console got so far: its console
        calls (log, error...) and the browser's own messages about it."""
        self.connection.pump()
        entries = []
        for event in self.connection.events:
            if event["method"] == "Runtime.consoleAPICalled":
                entries.append((event["params"]["type"],
                                " ".join(str(a.get("value", a.get("description", "")))
                                         for a in event["params"]["args"])))
            elif event["method"] == "Log.entryAdded":
                entry = event["params"]["entry"]
                entries.append((entry["level"], entry["text"]))
        return entries

    def move_mouse(self, x, y):
        self.call("Input.dispatchMouseEvent", type="mouseMoved", x=x, y=y)

    def send_mouse_moves(self, points):
        """Sends a burst of pointer motions without waiting in between, then
        waits until each was taken."""
        ids = [self.connection.send("Input.dispatchMouseEvent", type="mouseMoved", x=x, y=y)
               for x, y in points]
        for call_id in ids:
            self.connection.wait(call_id)

    def phone_screen(self, width, height):
        """A phone's screen from now on: width x height CSS pixels, touch,
        mobile layout (the viewport tag counts). The pixel density stays
        the screen's: Chromium measures the canvas's device pixels at it
        whatever the emulation says."""
        self.viewport(width, height, mobile=True)
        self.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)

    def viewport(self, width, height, mobile=False):
        """A viewport of width x height CSS pixels from now on (a
        desktop's window: what is left of its screen under the browser's
        bars)."""
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=0, mobile=mobile)

    def touch(self, points):
        """One finger down at the first point, moved through the others, and
        lifted."""
        (x, y), rest = points[0], points[1:]
        self.call("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": x, "y": y}])
        for x, y in rest:
            self.call("Input.dispatchTouchEvent", type="touchMove",
                      touchPoints=[{"x": x, "y": y}])
        self.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    def drop_files(self, x, y, paths):
        """Drags files from outside and drops them at (x, y)."""
        data = {"items": [], "files": list(paths), "dragOperationsMask": 1}
        for kind in ("dragEnter", "dragOver", "drop"):
            self.call("Input.dispatchDragEvent", type=kind, x=x, y=y, data=data)

    def choose_files(self, selector, paths):
        """Chooses files with the page's file button, as a person does."""
        root = self.call("DOM.getDocument")["root"]["nodeId"]
        node = self.call("DOM.querySelector", nodeId=root, selector=selector)["nodeId"]
        self.call("DOM.setFileInputFiles", files=list(paths), nodeId=node)

    def mouse_button(self, x, y, down):
        self.call("Input.dispatchMouseEvent", type="mousePressed" if down else "mouseReleased",
                  x=x, y=y, button="left", clickCount=1)

    def wheel(self, x, y, delta_y):
        self.call("Input.dispatchMouseEvent", type="mouseWheel", x=x, y=y, deltaX=0,
                  deltaY=delta_y)

    def key(self, name, ctrl=False):
        """Presses and releases a key: one of DEVTOOLS_KEYS or a letter,
        with Control held if ctrl."""
        if name in DEVTOOLS_KEYS:
            key, code, key_code = DEVTOOLS_KEYS[name]
        else:
            key, code, key_code = name, "Key" + name.upper(), ord(name.upper())
        modifiers = DEVTOOLS_CONTROL if ctrl else 0
        # A letter without Control is typed: its key down carries its text.
        # Enter is typed too: its text makes a focused button click.
        text = {} if ctrl or name in DEVTOOLS_KEYS else {"text": name}
        if name == "Enter" and not ctrl:
            text = {"text": "\r"}
        for kind in ("keyDown" if text else "rawKeyDown", "keyUp"):
            self.call("Input.dispatchKeyEvent", type=kind, key=key, code=code,
                      windowsVirtualKeyCode=key_code, nativeVirtualKeyCode=key_code,
                      modifiers=modifiers, **(text if kind != "keyUp" else {}))

    def type_text(self, text):
        """Types text key by key, without waiting between the keys, then
        waits until each was taken."""
        ids = []
        for c in text:
            # The key code of a letter, digit or space, as a keyboard gives it.
            code = {"key": c, "windowsVirtualKeyCode": ord(c.upper())} if c.isalnum() \
                or c == " " else {"key": c}
            ids.append(self.connection.send("Input.dispatchKeyEvent", type="keyDown", text=c,
                                            **code))
            ids.append(self.connection.send("Input.dispatchKeyEvent", type="keyUp", **code))
        for call_id in ids:
            self.connection.wait(call_id)

    def screenshot_png(self, width=800, height=600):
        """The top-left CSS width x height of the page as the screen shows
        it, in device pixels, as PNG bytes."""
        self.call("Page.bringToFront")  # a tab in the background draws nothing
        result = self.call("Page.captureScreenshot", format="png", clip={
            "x": 0, "y": 0, "width": width, "height": height, "scale": 1})
        return base64.b64decode(result["data"])

    def close(self):
        self.connection.close()


class PageServer:
    """A static http server for one folder, on 127.0.0.1 at a port the
    system picks. A head_script goes first into the <head> of every page
    it serves (for a browser that cannot run one before the page)."""

    def __init__(self, folder, head_script=""):
        handler = functools.partial(_QuietHandler, directory=folder, head_script=head_script)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = "http://127.0.0.1:%d/" % self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def with_head_script(html, script):
    """A page's text with script first in its <head>."""
    return html.replace(b"<head>", b"<head>\n<script>" + script.encode() + b"</script>", 1)


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, head_script="", **kwargs):
        self.head_script = head_script
        super().__init__(*args, **kwargs)

    def send_head(self):
        if not (self.head_script and self.path.split("?")[0].endswith(".html")):
            return super().send_head()
        path = self.translate_path(self.path)
        try:
            with open(path, "rb") as f:
                body = with_head_script(f.read(), self.head_script)
        except OSError:
            self.send_error(404)
            return None
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        return io.BytesIO(body)

    def log_message(self, *args):
        pass
