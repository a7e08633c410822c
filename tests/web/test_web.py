"""Both programs' pages in a real browser, on one engine set-up, against
the desktop programs run on the same files.

Usage: test_web.py ENGINE PAGES_DIR DESKTOP_BIN_DIR [unittest arguments]

The classes named in the unittest arguments share one browser of the
usual set-up (Shared); those that need another start their own.
QUILTWORK_WEB_TIME_LIMIT (seconds, 280 by default) ends the shared browser.

ENGINE is one of browsers.ENGINES: Chromium on "swiftshader" (headless) or
"llvmpipe" (Mesa under Xvfb), "firefox" or "webkit" (both on llvmpipe under
Xvfb). On llvmpipe the canvas must equal the desktop window pixel for
pixel. PAGES_DIR holds the pages of each case of web_cases.py
(build_pages.py); DESKTOP_BIN_DIR the desktop build's programs.
"""

import base64
import faulthandler
import fcntl
import json
import os
import re
import struct
import sys
import tempfile
import time
import unittest

import web_cases  # puts testing/ and tests/support on the path

import browsers  # noqa: E402
import devtools  # noqa: E402
from web_cases import programs, scene

import harness  # noqa: E402  (testing/, on the path through web_cases)

ENGINE = PAGES = DESKTOP_BIN = None
QUILTWORK = programs.by_name("quiltwork")
INLINE = programs.by_name("quiltwork_inline")
WOOD_FILE = scene.SQUARES[2][0]  # square 2 shows it
NEW_WOOD_COLOURS = [(200, 100, 20), (20, 200, 100), (100, 20, 200), (200, 200, 200)]
NEW_WOOD = scene.block_picture(22, 14, NEW_WOOD_COLOURS)
# What the page says as its context is lost and comes back.
LOST = ("stderr", "The WebGL context was lost. The picture comes back when the browser restores "
        "it.\n")
BACK = ("stdout", "The WebGL context is back: the scene is made again from the files last "
        "shown.\n")


def picture_refused(name, reason):
    """The lines of a picture that could not be used: the reader's, then the page's."""
    return [("stderr", reason % name + "\n"),
            ("stderr", "%s was not reloaded: its square keeps the picture it had.\n" % name)]


def page_path(program, case="pictures"):
    return os.path.join(web_cases.page_dir(PAGES, case), program.name + ".html")


def shipped_block_file(old, new):
    """The shipped block file with its first old text replaced by new."""
    with open(web_cases.SHIPPED_BLOCK_FILE, "rb") as f:
        text = f.read()
    assert old in text
    return text.replace(old, new, 1)


def shipped_line_of(start):
    """The number of the shipped block file's first line that starts with
    start (after its indentation)."""
    with open(web_cases.SHIPPED_BLOCK_FILE, "rb") as f:
        rows = f.read().split(b"\n")
    return 1 + [row.strip().startswith(start) for row in rows].index(True)


def lines(data, stream):
    """A desktop run's output as the page's console shows it."""
    return [(stream, line + "\n") for line in data.decode().split("\n")[:-1]]


# Each test's own time limit, as when each class ran in a process of its
# own: past it, every thread's stack is printed and the process ends.
TEST_TIME_LIMIT = 300


class Shared:
    """What the test classes of one process share: one Xvfb, on which the
    desktop programs run and every browser but headless Chromium on
    SwiftShader does too, and one browser of the usual set-up (scale 1,
    WebGL 2), a new page of it for each test. Starting a browser is most
    of a short test's processor time."""

    x = None
    browser = None
    time_limit = 280

    @classmethod
    def xserver(cls):
        if cls.x is None:
            cls.x = harness.XServer(1280, 1024)
        return cls.x

    @classmethod
    def usual_browser(cls):
        if cls.browser and cls.browser.process.poll() is not None:
            cls.browser.close()  # it died: a test after it gets a new one
            cls.browser = None
        if cls.browser is None:
            cls.browser = browsers.start(ENGINE, cls.xserver(), time_limit=cls.time_limit)
        return cls.browser

    @classmethod
    def close(cls):
        if cls.browser:
            cls.browser.close()
        if cls.x:
            cls.x.stop()


class WebTestCase(unittest.TestCase):

    desktop_cache = {}

    @classmethod
    def setUpClass(cls):
        cls.x = Shared.xserver()

    def setUp(self):
        faulthandler.dump_traceback_later(TEST_TIME_LIMIT, exit=True)
        self.addCleanup(faulthandler.cancel_dump_traceback_later)

    def browser(self, scale=1, webgl="2"):
        if (scale, webgl) == (1, "2"):
            return Shared.usual_browser()
        browser = browsers.start(ENGINE, self.x, scale=scale, webgl=webgl)
        self.addCleanup(browser.close)
        return browser

    def open(self, program, case="pictures", scale=1, url=None, browser=None, frames=1,
             phone=None, viewport=None):
        """A tab showing the program's page of a case, once it has drawn its
        first frame (or ended); on a phone's screen of (width, height), or
        in a desktop's viewport of that size."""
        browser = browser or self.browser(scale)
        page = browser.new_page()
        self.addCleanup(page.close)
        if phone:
            page.phone_screen(*phone)
        if viewport:
            page.viewport(*viewport)
        server = devtools.PageServer(web_cases.page_dir(PAGES, case),
                                     head_script=browsers.head_script(browser))
        self.addCleanup(server.close)
        page.open(url or server.url + program.name + ".html")
        # The editor keeps the visitor's text in the page's storage, also as
        # the page goes: a later test's server may get the same address.
        self.addCleanup(self.forget_storage, page)
        self.wait_started(page, frames)
        return page

    @staticmethod
    def wait_started(page, frames=1):
        harness.wait_until(lambda: page.frames() >= frames or page.status(), "first frame",
                           timeout=30)

    @staticmethod
    def forget_storage(page):
        # The editor's own pagehide listener keeps its text when the page is
        # closed; one added after it runs after it and forgets that too.
        try:
            page.evaluate("localStorage.clear(); "
                          "addEventListener('pagehide', function () { localStorage.clear(); })")
        except Exception:  # a page that has gone, or has no storage
            pass

    def click(self, page, selector):
        """A real click of the mouse in the middle of the element."""
        x, y = page.evaluate("""(() => {
            const box = document.querySelector(%s).getBoundingClientRect();
            return [box.x + box.width / 2, box.y + box.height / 2];
        })()""" % json.dumps(selector))
        page.mouse_button(x, y, down=True)
        page.mouse_button(x, y, down=False)

    def file(self, name, data):
        """A file of that name and contents, in a folder of its own."""
        path = os.path.join(harness.scratch_dir(self), name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def choose(self, page, name, data, copies=1):
        """Chooses the file with the page's button: copies of it at once,
        from folders of their own, as one choice of several files."""
        paths = [self.file(name, data) for _ in range(copies)]
        self.last_chosen = paths[-1]
        page.choose_files("#file-chooser", paths)

    def choose_again(self, page, name, data):
        """Chooses the file chosen last once more, saved anew with data."""
        self.assertEqual(os.path.basename(self.last_chosen), name)
        with open(self.last_chosen, "wb") as f:
            f.write(data)
        page.choose_files("#file-chooser", [self.last_chosen])

    def wait_for_lines(self, page, count, last, what):
        """Waits until the console has at least count lines and its last is
        last, a (stream, text)."""
        harness.wait_until(lambda: len(page.console_panel()) >= count
                           and page.console_panel()[-1] == last, what)

    def assert_square_shows(self, shot, k, colours):
        """Square k of the shot shows a block picture of those colours."""
        l, t, r, b = scene.square_box(k, shot.width, shot.height)
        shown = [shot.pixel(int(l + s * (r - l)), int(b - t_ * (b - t)))
                 for s, t_ in scene.BLOCK_SPOTS]
        self.assertTrue(all(map(scene.near, shown, colours)),
                        "square %d shows %s, expected %s" % (k, shown, colours))

    def shot(self, page, width=800, height=600):
        return harness.Image.from_png(page.screenshot_png(width, height))

    def settled_shot(self, page, timeout=10):
        """shot, once two taken a moment apart agree: the last frame drawn
        has been composited."""
        end = time.monotonic() + timeout
        shot = self.shot(page)
        while True:
            time.sleep(0.3)
            again = self.shot(page)
            if again.data == shot.data or time.monotonic() > end:
                return again
            shot = again

    def desktop(self, program, case):
        """(stdout, stderr, picture) of the desktop program on the case's
        files, until Escape. The same run serves every test of every
        engine: the first test process that needs it keeps it in the
        pages folder (the fixture makes that folder anew), the others read
        it there."""
        key = (program.name, case)
        if key not in self.desktop_cache:
            folder = os.path.join(PAGES, "desktop", "%s-%s" % key)
            os.makedirs(os.path.dirname(folder), exist_ok=True)
            with open(folder + ".lock", "w") as lock:
                fcntl.flock(lock, fcntl.LOCK_EX)
                if not os.path.isdir(folder):
                    self.keep_desktop_run(program, case, folder)
            with open(os.path.join(folder, "stdout"), "rb") as out, \
                    open(os.path.join(folder, "stderr"), "rb") as err, \
                    open(os.path.join(folder, "picture.ppm"), "rb") as picture:
                self.desktop_cache[key] = (out.read(), err.read(),
                                           harness.Image.from_ppm(picture.read()))
        return self.desktop_cache[key]

    def keep_desktop_run(self, program, case, folder):
        data = web_cases.data_dir(PAGES, case)
        workdir = harness.scratch_dir(self, os.listdir(data), data_dir=data)
        run = harness.Program(self.x, workdir, command=[os.path.join(DESKTOP_BIN, program.name)])
        try:
            run.wait_window(program.title, settled=True)
            picture = run.settled_screenshot()
            run.key("Escape")
            self.assertEqual(run.wait(), 0)
        finally:
            run.kill()
        # Whole or not at all: the folder appears only once it is complete.
        partial = tempfile.mkdtemp(dir=os.path.dirname(folder))
        for name, data in (("stdout", run.stdout()), ("stderr", run.stderr()),
                           ("picture.ppm", b"P6\n%d %d\n255\n" % (picture.width, picture.height)
                            + picture.data)):
            with open(os.path.join(partial, name), "wb") as f:
                f.write(data)
        os.rename(partial, folder)

    def assert_same_picture(self, shot, expected):
        """Pixel for pixel on llvmpipe, the desktop's driver, in every
        engine; SwiftShader filters textures a little differently."""
        self.assertEqual((shot.width, shot.height), (expected.width, expected.height))
        if ENGINE != "swiftshader":
            self.assertTrue(shot.data == expected.data, "the canvas differs from the window")
            return
        far = [i // 3 for i in range(len(shot.data))
               if abs(shot.data[i] - expected.data[i]) > 3]
        # The squares' edges: where a pixel centre falls on an edge.
        self.assertLess(len(far), 0.002 * shot.width * shot.height,
                        "pixels differ at %s" % [(i % shot.width, i // shot.width)
                                                 for i in far[:5]])

    def assert_squares(self, shot, squares):
        """Each square k shows a block picture of the colours squares[k]."""
        for k, colours in enumerate(squares):
            self.assert_square_shows(shot, k, colours)

    def once_composited(self, check, timeout=10):
        """check(), once a frame that is already drawn has reached the
        screenshot: a browser may composite it a moment after the frame's
        callback has returned, a busy one a good while after."""
        end = time.monotonic() + timeout
        while True:
            try:
                return check()
            except AssertionError:
                if time.monotonic() > end:
                    raise
            time.sleep(0.1)

    def assert_shows(self, page, expected, timeout=10):
        """assert_same_picture on the page's canvas, once composited."""
        return self.once_composited(
            lambda: self.assert_same_picture(self.shot(page), expected), timeout)

    def lose_and_restore(self, page, while_lost=lambda: None):
        """Loses the context, does while_lost(), sees that nothing is drawn
        while it is lost, and restores it; returns once a frame has been
        drawn after."""
        page.evaluate("window.loser = canvas.getContext('webgl2')"
                      ".getExtension('WEBGL_lose_context'); loser.loseContext()")
        harness.wait_until(
            lambda: page.evaluate("canvas.getContext('webgl2').isContextLost()"), "loss")
        frames = page.frames()
        while_lost()
        page.move_mouse(50, 50)  # nothing to draw into while lost
        time.sleep(0.3)
        self.assertEqual(page.frames(), frames)
        page.evaluate("loser.restoreContext()")
        harness.wait_until(lambda: page.frames() > frames, "frame after restore")

    def six_lines(self, browser):
        """The six start-up lines that page should print in this browser,
        from its own WebGL 2 strings, and whether its renderer's name is
        masked."""
        probe = browser.new_page(probe_frames=False)
        self.addCleanup(probe.close)
        masked, renderer, version, glsl = probe.evaluate("""(() => {
            const gl = document.createElement('canvas').getContext('webgl2');
            // "WebKit WebGL" is the masked name, which Chromium and
            // WebKit give; Firefox gives the real one.
            const masked = gl.getParameter(gl.RENDERER) == 'WebKit WebGL';
            const info = masked && gl.getExtension('WEBGL_debug_renderer_info');
            return [masked, info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL)
                                 : gl.getParameter(gl.RENDERER),
                    gl.getParameter(gl.VERSION), gl.getParameter(gl.SHADING_LANGUAGE_VERSION)];
        })()""")
        self.renderer_masked = masked
        glsl_number = re.match(r"WebGL GLSL ES (\d\.\d+)", glsl).group(1)
        return [
            "Renderer: %s\n" % renderer,
            "OpenGL version supported OpenGL ES 3.0 (%s)\n" % version,
            "Supported GLSL version is OpenGL ES GLSL ES %s (%s).\n" % (glsl_number, glsl),
            None,  # the GLEW line, matched by GLEW_LINE
            "------------------------------\n",
            "Press ESCAPE to exit.\n",
        ]

    def assert_six_lines(self, panel, expected):
        self.assertGreaterEqual(len(panel), 6, panel)
        for (stream, text), want in zip(panel, expected):
            self.assertEqual(stream, "stdout", text)
            if want is None:
                self.assertRegex(text, r"\AUsing GLEW version none \(WebGL 2 from Emscripten "
                                       r"\d+\.\d+\.\d+\)\.\n\Z")
            else:
                self.assertEqual(text, want)


class Console(WebTestCase):
    maxDiff = None

    def test_title_and_console_lines(self):
        browser = self.browser()
        expected = self.six_lines(browser)
        for program in programs.PROGRAMS:
            with self.subTest(program.name):
                page = self.open(program, browser=browser)
                self.assertEqual(page.evaluate("document.title"), program.title)
                panel = page.console_panel()
                self.assert_six_lines(panel, expected)
                self.assertEqual(len(panel), 6, panel)
                # The browser's console has the same lines, in order, and
                # nothing of the browser's own (no deprecation warning).
                self.assertEqual(page.browser_console(),
                                 [("log", text[:-1]) for _, text in panel])
                # Firefox warns that the extension of the real name is
                # deprecated (a warning its WebDriver BiDi does not pass
                # on): the page asks for it only where the name is masked.
                self.assertEqual(
                    "WEBGL_debug_renderer_info" in page.evaluate("window.quiltworkExtensions"),
                    self.renderer_masked)
                self.assertEqual(page.status(), "")

    def test_the_canvas_the_editor_and_the_console_are_named_and_the_console_is_live(self):
        if ENGINE not in ("swiftshader", "llvmpipe"):
            self.skipTest("the accessibility tree is read through Chromium's DevTools")
        page = self.open(QUILTWORK)
        page.call("Accessibility.enable")
        nodes = page.call("Accessibility.getFullAXTree")["nodes"]

        def named(role):
            return [(node["name"]["value"],
                     {p["name"]: p["value"].get("value") for p in node.get("properties", [])})
                    for node in nodes if node.get("role", {}).get("value") == role
                    and not node.get("ignored")]
        (canvas, _), = named("image")
        self.assertIn("Quiltwork", canvas)
        self.assertEqual([name for name, _ in named("textbox")], [programs.BLOCK_FILE])
        (name, properties), = named("log")
        self.assertEqual(name, "Console")
        self.assertEqual(properties.get("live"), "polite")
        # The lines are inside it, where a screen reader finds them.
        self.assertIn("Press ESCAPE to exit.", json.dumps(
            [node.get("name", {}).get("value") for node in nodes]))


class Frames(WebTestCase):

    def test_no_frames_at_rest_and_one_per_burst_of_events(self):
        page = self.open(QUILTWORK)
        time.sleep(1)
        self.assertEqual(page.frames(), 1, "frames at rest")
        # Ten motions in one task of the page, so that no display refresh
        # can fall between them: they share one frame.
        for burst in range(1, 4):
            with self.subTest(burst=burst):
                page.evaluate("""for (let i = 0; i < 10; i++)
                    canvas.dispatchEvent(new MouseEvent('mousemove', {
                        clientX: 100 + i, clientY: 200 + i, bubbles: true}));""")
                harness.wait_until(lambda: page.frames() > burst, "frame after pointer motion")
                time.sleep(0.3)
                self.assertEqual(page.frames(), 1 + burst)
        # Real input of each kind draws a frame, and keys other than Escape
        # leave the program running.
        for send in (
                lambda: page.send_mouse_moves([(300 + i, 300) for i in range(5)]),
                lambda: page.mouse_button(300, 300, down=True),
                lambda: page.mouse_button(300, 300, down=False),
                lambda: page.wheel(300, 300, 120),
                lambda: page.key("a")):
            frames = page.frames()
            send()
            harness.wait_until(lambda: page.frames() > frames, "frame after an event")
        time.sleep(0.5)
        frames = page.frames()
        time.sleep(1)
        self.assertEqual(page.frames(), frames, "frames at rest after the events")
        self.assertEqual(page.status(), "")

    def test_a_frame_changes_no_state_around_its_draws(self):
        # The base-vertex draws of squares 1 to 3 are plain draws of indices
        # with the offsets added, made at the first frame: a later frame
        # makes the calls that the desktop's does, and questions only. With
        # no program built, each draw is the stand-in's, which leaves no
        # program in use after it.
        # case, the calls of each square's draw, the program in use after
        cases = [("pictures", ["bindTexture", "drawElements"], True),
                 ("broken_block_file",
                  ["bindTexture", "useProgram", "drawElements", "useProgram"], False)]
        browser = self.browser()
        for case, draw, in_use in cases:
            with self.subTest(case):
                page = self.open(QUILTWORK, case, browser=browser)
                self.assert_frame_calls(page, draw, in_use)

    def assert_frame_calls(self, page, draw, in_use):
        page.evaluate("""window.frameCalls = [];
            const prototype = WebGL2RenderingContext.prototype;
            for (const name of Object.getOwnPropertyNames(prototype)) {
                const call = Object.getOwnPropertyDescriptor(prototype, name).value;
                if (typeof call != 'function' || /^(get|is)/.test(name)) continue;
                prototype[name] = function() {
                    frameCalls.push(name);
                    return call.apply(this, arguments);
                };
            }
            canvas.dispatchEvent(new MouseEvent('mousemove', {bubbles: true}));""")
        harness.wait_until(lambda: page.frames() > 1, "frame after pointer motion")
        self.assertEqual(page.evaluate("frameCalls"),
                         ["clear", "useProgram", "bindVertexArray", "vertexAttrib3f"] + draw * 4)
        self.assertEqual(page.evaluate(
            "canvas.getContext('webgl2').getParameter(WebGL2RenderingContext.CURRENT_PROGRAM)"
            " != null"), in_use, "a program in use after the frame")

    def test_a_frame_composites_nothing_over_the_canvas(self):
        # The compositor draws every layer of the page at each frame of the
        # canvas. A layer above the canvas (one that something painted over
        # it starts, and that takes in the panel after it) is as large as the
        # window, and costs a software renderer about as much as the canvas.
        if ENGINE not in ("swiftshader", "llvmpipe"):
            self.skipTest("only Chromium's driver lists the compositor's layers")
        page = self.open(QUILTWORK)
        self.assertEqual(page.evaluate("document.activeElement.id"), "canvas")
        document = page.call("DOM.getDocument")["root"]["nodeId"]
        canvas_node = page.call("DOM.describeNode", nodeId=page.call(
            "DOM.querySelector", nodeId=document, selector="#canvas")["nodeId"])
        page.call("LayerTree.enable")
        frames = page.frames()
        page.move_mouse(300, 300)
        harness.wait_until(lambda: page.frames() > frames, "frame after pointer motion")

        def layers():
            page.connection.pump(0.2)
            trees = [event["params"]["layers"] for event in page.connection.events
                     if event["method"] == "LayerTree.layerTreeDidChange"
                     and event["params"].get("layers")]
            return trees[-1] if trees else None

        # In paint order: those after the canvas's own are drawn over it.
        tree = harness.wait_until(layers, "the compositor's layers")
        own = [k for k, layer in enumerate(tree)
               if layer.get("backendNodeId") == canvas_node["node"]["backendNodeId"]]
        self.assertEqual(len(own), 1, "layers of the canvas: %s" % [tree[k] for k in own])

        def box(layer):
            move = layer.get("transform", [0] * 16)
            left, top = layer["offsetX"] + move[12], layer["offsetY"] + move[13]
            return left, top, left + layer["width"], top + layer["height"]

        l, t, r, b = box(tree[own[0]])
        over = [layer for layer in tree[own[0] + 1:] if layer["drawsContent"]
                and box(layer)[0] < r and box(layer)[2] > l and box(layer)[1] < b
                and box(layer)[3] > t]
        self.assertEqual(over, [])


class Keys(WebTestCase):
    """The program gets the keys typed while the canvas has the focus, which
    it has from the start; Tab moves the focus on to the page's button, as
    on any page, and a key typed there is the button's."""

    def focus(self, page):
        return page.evaluate("document.activeElement.id")

    def test_tab_reaches_every_control_and_the_console_and_leaves(self):
        # program, what Tab reaches from the canvas, in order
        cases = [(QUILTWORK, ["file-button", "Save", "TEXTAREA", "console"]),
                 (INLINE, ["file-button", "console"])]
        browser = self.browser()
        for program, reached in cases:
            with self.subTest(program.name):
                page = self.open(program, browser=browser)
                seen = []
                for _ in reached:
                    if seen[-1:] == ["TEXTAREA"]:
                        page.key("Escape")  # Tab indents in the text, Escape lets it go
                    page.key("Tab")
                    seen.append(page.evaluate("(e => e.id || e.textContent || e.tagName)"
                                              "(document.activeElement)"))
                self.assertEqual(seen, reached)
                page.key("Tab")
                self.assertNotEqual(page.evaluate("document.activeElement.id"), "console")
                self.assertEqual(page.status(), "")

    def test_tab_moves_on_and_only_the_canvas_takes_keys(self):
        page = self.open(QUILTWORK)
        self.assertEqual(self.focus(page), "canvas")
        frames = page.frames()
        page.key("Tab")
        harness.wait_until(lambda: self.focus(page) == "file-button", "focus on the button")
        page.key("a")
        page.key("Escape")
        time.sleep(0.3)
        self.assertEqual(page.frames(), frames, "a frame for a key that is not the program's")
        self.assertEqual(page.status(), "")
        page.evaluate("canvas.focus()")
        page.key("a")
        harness.wait_until(lambda: page.frames() > frames, "frame after a key on the canvas")
        # With nothing in focus (the page's body), the keys are the program's too.
        page.evaluate("document.activeElement.blur()")
        self.assertEqual(page.evaluate("document.activeElement == document.body"), True)
        page.key("Escape")
        harness.wait_until(page.status, "end of the program")


class Pictures(WebTestCase):

    def test_canvas_equals_the_desktop_window(self):
        browser = self.browser()
        for program in programs.PROGRAMS:
            with self.subTest(program.name):
                page = self.open(program, browser=browser)
                shot = self.shot(page)
                self.assert_same_picture(shot, self.desktop(program, "pictures")[2])
                # And what both should show: a fault shared with the desktop
                # shows here.
                scene.SceneTestCase.assert_layout(self, shot)

    def test_device_scale_factor_2_fills_a_1600_by_1200_buffer(self):
        page = self.open(QUILTWORK, scale=2)
        self.assertEqual(page.evaluate("[canvas.width, canvas.height]"), [1600, 1200])
        self.assertEqual(page.evaluate("devicePixelRatio"), 2)
        shot = self.shot(page)
        self.assertEqual((shot.width, shot.height), (1600, 1200))
        scene.SceneTestCase.assert_layout(self, shot)

    def test_page_opened_from_file_url(self):
        browser = self.browser()
        served = self.open(QUILTWORK, browser=browser)
        local = self.open(QUILTWORK, browser=browser, url=browsers.file_url(
            browser, page_path(QUILTWORK), harness.scratch_dir(self)))
        self.assertEqual(local.console_panel(), served.console_panel())
        self.assertEqual(self.shot(local).data, self.shot(served).data)


class Screens(WebTestCase):
    """The screens the pages are laid out for: a laptop's (1280 by 800, a
    viewport of 1280 by 713 under the browser's bars), a phone's upright
    (390 by 844) and on its side (844 by 390); on a phone's, in Chromium its
    mobile emulation with touch. On each the page fits without scrolling,
    the canvas at 4:3 and the panel in view."""

    # name, viewport in CSS pixels, a phone's
    SCREENS = [("laptop", (1280, 713), False), ("phone upright", (390, 844), True),
               ("phone on its side", (844, 390), True)]
    WEBKIT_NARROWEST = 447  # MiniBrowser's window is never narrower

    @staticmethod
    def canvas_size(width, height):
        """The canvas's size in a viewport: where it is taller than wide,
        the whole width at 4:3 or half the height where that is less; else
        800 by 600 where that fits beside the panel, or the largest 4:3 box
        that fits the height and two thirds of the width."""
        if height >= width:
            side = min(width, height / 2 * 4 / 3)
            return side, side * 3 / 4
        side = min(800, height * 4 / 3, width * 2 / 3)
        return side, side * 3 / 4

    LAYOUT = """(() => {
        const box = id => {
            const r = document.getElementById(id).getBoundingClientRect();
            return [r.left, r.top, r.right, r.bottom];
        };
        const last = document.getElementById('console').lastElementChild.getBoundingClientRect();
        return {scrolls: [document.documentElement.scrollWidth,
                          document.documentElement.scrollHeight],
                canvas: box('canvas'), buffer: [canvas.width, canvas.height],
                inside: {'file-button': box('file-button'), keys: box('keys'),
                         status: box('status'), console: box('console')},
                last: [last.left, last.top, last.right, last.bottom]};
    })()"""

    def open_on(self, program, screen, browser=None):
        """The page on the screen, and the viewport's size there."""
        _, (width, height), phone = screen
        page = self.open(program, browser=browser,
                         **{"phone" if phone else "viewport": (width, height)})
        if ENGINE == "webkit":
            width = max(width, self.WEBKIT_NARROWEST)
        self.assertEqual(page.evaluate("[innerWidth, innerHeight]"), [width, height])
        return page, (width, height)

    def assert_inside(self, box, frame, what):
        """box within frame, both (left, top, right, bottom), to a pixel."""
        self.assertTrue(box[0] >= frame[0] - 1 and box[1] >= frame[1] - 1
                        and box[2] <= frame[2] + 1 and box[3] <= frame[3] + 1,
                        "%s at %s, outside %s" % (what, box, frame))

    def test_everything_in_view_without_scrolling(self):
        browser = self.browser()
        for screen in self.SCREENS:
            for program in programs.PROGRAMS:
                with self.subTest(screen=screen[0], program=program.name):
                    page, size = self.open_on(program, screen, browser)
                    width, height = self.canvas_size(*size)
                    # More lines than the console has room for, then the end.
                    self.choose(page, WOOD_FILE, NEW_WOOD, copies=20)
                    self.wait_for_lines(page, 26, ("stdout", "Reloaded %s.\n" % WOOD_FILE),
                                        "20 reloads")
                    layout = page.evaluate(self.LAYOUT)
                    for got, want in zip(layout["canvas"] + layout["buffer"],
                                         [0, 0, width, height, width, height]):
                        self.assertAlmostEqual(got, want, delta=0.5, msg=layout)
                    # The end's status line as well.
                    page.key("Escape")
                    harness.wait_until(page.status, "end of the program")
                    layout = page.evaluate(self.LAYOUT)
                    self.assertEqual(layout["scrolls"], list(size), "the page scrolls")
                    viewport = [0, 0] + list(size)
                    for what, box in layout["inside"].items():
                        self.assert_inside(box, viewport, what)
                    self.assert_inside(layout["last"], layout["inside"]["console"],
                                       "the newest line")

    # The sizes a phone lays a page out at with its on-screen keyboard open
    # (the viewport tag asks for that), and a short window: name, viewport,
    # a phone's.
    KEYBOARD_OPEN = [("390x844 phone", (390, 504), True), ("360x640 phone", (360, 380), True),
                     ("412x915 phone", (412, 560), True),
                     ("phone on its side", (844, 200), True), ("short window", (640, 250), False)]

    def test_the_editor_and_the_console_apart_with_the_keyboard_open(self):
        browser = self.browser()
        for screen in self.KEYBOARD_OPEN:
            with self.subTest(screen[0]):
                page, size = self.open_on(QUILTWORK, screen, browser)
                layout = page.evaluate("""(() => {
                    const box = e => { const r = e.getBoundingClientRect();
                                       return [r.left, r.top, r.right, r.bottom]; };
                    const editor = document.getElementById('editor');
                    const shown = e => e.getClientRects().length > 0;
                    return {scrolls: [document.documentElement.scrollWidth,
                                      document.documentElement.scrollHeight],
                            editor: box(editor),
                            inside: Array.from(editor.querySelectorAll(
                                    ':scope > *, textarea, .editor-gutter'))
                                .filter(shown).map(e => [e.className || e.tagName, box(e)]),
                            console: box(document.getElementById('console')),
                            text: document.querySelector('#editor textarea').clientHeight,
                            keys: Array.from(document.querySelectorAll('.for-keys'), shown),
                            touch: Array.from(document.querySelectorAll('.for-touch'), shown)};
                })()""")
                self.assertEqual(layout["scrolls"], list(size), "the page scrolls")
                self.assertLessEqual(layout["editor"][3], layout["console"][1] + 0.5, layout)
                # Nothing of the editor's spills out of its box onto the console.
                for what, box in layout["inside"]:
                    if box[3] > box[1]:
                        self.assert_inside(box, layout["editor"], what)
                self.assertGreater(layout["text"], 0, layout)
                self.assertGreater(layout["console"][3] - layout["console"][1], 0, layout)
                # A touch screen's hints name no keys: Chromium's phones have
                # touch; the other engines' windows a mouse.
                touch = screen[2] and ENGINE in ("swiftshader", "llvmpipe")
                self.assertFalse(any(layout["keys"] if touch else layout["touch"]), layout)

    def test_every_text_at_4_5_to_1(self):
        """Each text's colour against the background it is drawn on, after
        a block file that does not build (marks and standard error)."""
        page = self.open(QUILTWORK, "broken_block_file", viewport=self.SCREENS[0][1])
        low = page.evaluate("""(() => {
            const rgb = c => c.match(/[\\d.]+/g).map(Number);
            const luminance = c => {
                const [r, g, b] = rgb(c).slice(0, 3).map(v => {
                    v /= 255;
                    return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4);
                });
                return 0.2126 * r + 0.7152 * g + 0.0722 * b;
            };
            const background = e => {
                for (; e; e = e.parentElement) {
                    const c = getComputedStyle(e).backgroundColor;
                    if (rgb(c)[3] !== 0) return c;
                }
                return 'rgb(255, 255, 255)';
            };
            const ratio = (a, b) => {
                const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
                return (hi + 0.05) / (lo + 0.05);
            };
            const low = [];
            for (const e of document.body.querySelectorAll('*')) {
                if (!e.getClientRects().length || e.disabled) continue;
                const texts = [];
                if (Array.from(e.childNodes).some(n => n.nodeType == 3 && n.data.trim()))
                    texts.push(getComputedStyle(e).color);
                if (e.tagName == 'TEXTAREA' || e.tagName == 'BUTTON')
                    texts.push(getComputedStyle(e).color);
                const before = getComputedStyle(e, '::before');
                if (before.content && before.content != 'none' && before.content != 'normal')
                    texts.push(before.color);
                for (const colour of texts) {
                    const r = ratio(colour, background(e));
                    if (r < 4.5) low.push([e.tagName, e.className, colour, r]);
                }
            }
            return low;
        })()""")
        self.assertEqual(low, [])

    def test_console_stays_where_the_visitor_scrolled_it(self):
        page, _ = self.open_on(QUILTWORK, self.SCREENS[0])
        self.choose(page, WOOD_FILE, NEW_WOOD, copies=30)
        self.wait_for_lines(page, 36, ("stdout", "Reloaded %s.\n" % WOOD_FILE), "30 reloads")
        # As the visitor's wheel does: the page sees the scroll before a line.
        page.evaluate("""new Promise(seen => {
            const panel = document.getElementById('console');
            panel.addEventListener('scroll', () => seen(true), {once: true});
            panel.scrollTop = 0;
        })""")
        self.choose(page, WOOD_FILE, NEW_WOOD)
        harness.wait_until(lambda: len(page.console_panel()) == 37, "one more reload")
        self.assertEqual(page.evaluate("document.getElementById('console').scrollTop"), 0)

    def test_the_picture_on_a_phone_on_its_side(self):
        if ENGINE == "swiftshader":
            self.skipTest("SwiftShader filters textures a little differently")
        page, size = self.open_on(QUILTWORK, self.SCREENS[2])
        width, height = self.canvas_size(*size)
        scene.SceneTestCase.assert_layout(self, self.shot(page, int(width), int(height)))

    def test_canvas_fits_the_width_and_touch_draws(self):
        page = self.open(QUILTWORK, phone=(390, 844))
        layout = page.evaluate("""(() => {
            const box = canvas.getBoundingClientRect();
            const panel = document.getElementById('console');
            return {width: innerWidth, scrolls: document.documentElement.scrollWidth,
                    canvas: [box.width, box.height], buffer: [canvas.width, canvas.height],
                    ratio: devicePixelRatio, panel: panel.getBoundingClientRect().width,
                    font: getComputedStyle(panel).fontSize};
        })()""")
        width = layout["width"]
        self.assertLess(width, 800, layout)  # the viewport tag counts (or the window is narrow)
        self.assertEqual(layout["scrolls"], width, "the page scrolls sideways")
        # Within half a pixel: the browser snaps the box to device pixels.
        # (Chromium measures device pixels at the screen's own density,
        # 1 here, whatever its emulation says.)
        for got, want in zip(layout["canvas"] + layout["buffer"],
                             [width, width * 3 / 4, width, width * 3 / 4]):
            self.assertAlmostEqual(got, want, delta=0.5, msg=layout)
        self.assertAlmostEqual(layout["panel"], width, delta=0.5)
        self.assertEqual(layout["font"], "13px")
        if ENGINE != "swiftshader":
            shot = self.shot(page, width, int(width * 3 / 4))
            scene.SceneTestCase.assert_layout(self, shot)
        frames = page.frames()
        page.touch([(100, 100), (120, 110), (140, 120)])
        harness.wait_until(lambda: page.frames() > frames, "frame after a touch")
        self.assertEqual(page.status(), "")


class FileDrops(WebTestCase):
    """A file dropped on the canvas, or chosen with the page's file button,
    takes the place of the program's file of that name and is reloaded as
    a saved one is on the desktop: the same messages, and on failure the
    same picture as before and no frame. The button is given the file by
    the driver, as by a person; so is a drop in Chromium, whose driver alone
    drags real files (elsewhere the page is sent a drop event with the file
    in it)."""

    WOOD = 2  # the square of WoodGrain.bmp
    SAMPLE = b"FragColor = texture(theTextureMap, theTexCoord) * vec4(theColor, 1.0);"

    def drop(self, page, name, data):
        page.drop_files(300, 300, [self.file(name, data)])

    @staticmethod
    def copy_line(name, copied):
        return ("stdout", "%s is taken as %s, the file it copies.\n" % (name, copied))

    def test_dropped_and_chosen_files_reload_as_saved_ones(self):
        wood = WOOD_FILE
        original = [square[4] for square in scene.SQUARES]
        new_wood = list(original)
        new_wood[self.WOOD] = NEW_WOOD_COLOURS
        # Then each other picture, in new colours of its own, one way or
        # the other: (how, square)
        others, squares = [], new_wood
        for how, k in ((self.choose, 0), (self.drop, 1), (self.choose, 3)):
            name, _, _, (width, height), _ = scene.SQUARES[k]
            squares = list(squares)
            turn = (k - self.WOOD) % 4
            squares[k] = NEW_WOOD_COLOURS[turn:] + NEW_WOOD_COLOURS[:turn]
            others.append((how, name, scene.block_picture(width, height, squares[k]),
                           [("stdout", "Reloaded %s.\n" % name)], squares))
        swapped = [[(c[2], c[1], c[0]) for c in square] for square in squares]
        broken_shaders = shipped_block_file(self.SAMPLE, b"FragColor = undeclaredColour;")
        first_line = broken_shaders.split(b"\n").index(
            b"#beginglsl fragmentshader SquareFragment") + 2
        # how, file, contents, the lines it adds (a line None: any lines
        # before the rest), the squares' colours after it (None: as before)
        swapped_shaders = shipped_block_file(self.SAMPLE, self.SAMPLE.replace(b")", b").bgra", 1))
        cases = [
            (self.choose, wood, NEW_WOOD[:100],
             picture_refused(wood, "Premature end of file: %s."), None),
            (self.choose_again, wood, NEW_WOOD,
             [("stdout", "Reloaded %s.\n" % wood)], new_wood),
            (self.drop, wood, NEW_WOOD,
             [("stdout", "Reloaded %s.\n" % wood)], new_wood),
            # The names that browsers give a second download of a file.
            (self.choose, "WoodGrain (1).bmp", NEW_WOOD,
             [self.copy_line("WoodGrain (1).bmp", wood), ("stdout", "Reloaded %s.\n" % wood)],
             new_wood),
        ] + others + [
            (self.drop, programs.BLOCK_FILE, broken_shaders,
             [None, ("stderr", "    Above error from compiling SquareFragment.\n"),
              ("stderr", "    Line 1 of SquareFragment is line %d of %s.\n"
               % (first_line, programs.BLOCK_FILE)),
              ("stderr", "%s was not reloaded: the previous shaders stay in use.\n"
               % programs.BLOCK_FILE)], None),
            (self.choose, programs.BLOCK_FILE, swapped_shaders,
             [("stdout", "Reloaded %s.\n" % programs.BLOCK_FILE)], swapped),
            (self.drop, "Brindlewick(1).glsl", swapped_shaders,
             [self.copy_line("Brindlewick(1).glsl", programs.BLOCK_FILE),
              ("stdout", "Reloaded %s.\n" % programs.BLOCK_FILE)], swapped),
        ]
        page = self.open(QUILTWORK)
        before = self.settled_shot(page)
        for how, name, data, added, squares in cases:
            with self.subTest(how=how.__name__, file=name, squares=squares):
                panel, frames = page.console_panel(), page.frames()
                how(page, name, data)
                harness.wait_until(lambda: len(page.console_panel()) >= len(panel) + len(added)
                                   and page.console_panel()[-1] == added[-1],
                                   "the lines of " + name)
                if squares:
                    harness.wait_until(lambda: page.frames() > frames, "frame after " + name)
                time.sleep(0.3)  # a second reload or frame would be in by now
                lines = page.console_panel()[len(panel):]
                if added[0] is None:
                    self.assertTrue(lines[0][1].startswith("GlShaderMgr compilation"), lines)
                    lines = lines[len(lines) - len(added) + 1:]
                    added = added[1:]
                self.assertEqual(lines, added)
                shot = self.shot(page)
                if squares is None:
                    self.assertEqual(page.frames(), frames, "a frame for a file that failed")
                    self.assertTrue(shot.data == before.data, "the picture changed")
                else:
                    self.assertEqual(page.frames(), frames + 1)
                    self.assert_squares(shot, squares)
                before = shot
        self.assertEqual(page.status(), "")

    def files_kept(self, page):
        """{name: [size of each copy]} of the files in the page's file system,
        from its table of names."""
        return page.evaluate("""(() => {
            const files = {};
            for (let node of FS.nameTable)
                for (; node; node = node.name_next)
                    if (FS.isFile(node.mode))
                        (files[node.name] = files[node.name] || []).push(node.usedBytes);
            return files;
        })()""")

    def test_a_replaced_file_leaves_no_copy_behind(self):
        page = self.open(QUILTWORK)
        kept = self.files_kept(page)
        self.assertEqual(sorted(kept), sorted(programs.data_files(QUILTWORK)))
        # Five new pictures, a file of another name, and a picture cut
        # short, which leaves the last new one in place.
        self.choose(page, WOOD_FILE, NEW_WOOD, copies=5)
        self.drop(page, "notes.txt", b"notes")
        self.choose(page, WOOD_FILE, NEW_WOOD[:100])
        self.wait_for_lines(page, 14, picture_refused(WOOD_FILE, "Premature end of file: %s.")[-1],
                            "the lines of the pictures")
        kept[WOOD_FILE] = [len(NEW_WOOD)]
        self.assertEqual(self.files_kept(page), kept)

    def test_a_file_of_another_name_is_named_with_those_read(self):
        # program, how, file name
        cases = [(QUILTWORK, self.choose, "notes.txt"),
                 (QUILTWORK, self.drop, "WoodGrain (copy).bmp"),
                 (QUILTWORK, self.choose, "notes(1).txt"),
                 (QUILTWORK, self.choose, "woodgrain.bmp"),
                 (INLINE, self.drop, programs.BLOCK_FILE)]
        browser = self.browser()
        pages = {}
        for program, how, name in cases:
            with self.subTest(program=program.name, file=name):
                if program not in pages:
                    pages[program] = self.open(program, browser=browser)
                page = pages[program]
                panel, frames = page.console_panel(), page.frames()
                read = programs.data_files(program)
                line = ("stderr", "%s was not read: the program reads only %s and %s.\n"
                        % (name, ", ".join(read[:-1]), read[-1]))
                how(page, name, NEW_WOOD)
                self.wait_for_lines(page, len(panel) + 1, line, "the line of " + name)
                time.sleep(0.3)
                self.assertEqual(page.console_panel(), panel + [line])
                self.assertEqual(page.frames(), frames, "a frame for a file not read")

    def test_a_file_that_cannot_be_read_is_named_and_the_next_taken(self):
        page = self.open(QUILTWORK)
        panel = page.console_panel()
        # The first file's bytes cannot be had, as those of a dropped folder.
        page.evaluate("""(() => {
            const read = File.prototype.arrayBuffer;
            File.prototype.arrayBuffer = function() {
                File.prototype.arrayBuffer = read;
                return Promise.reject(new Error("gone"));
            };
        })()""")
        page.drop_files(300, 300, [self.file(WOOD_FILE, NEW_WOOD),
                                   self.file(programs.BLOCK_FILE, shipped_block_file(b"", b""))])
        added = [("stderr", "%s could not be read: gone\n" % WOOD_FILE),
                 ("stdout", "Reloaded %s.\n" % programs.BLOCK_FILE)]
        self.wait_for_lines(page, len(panel) + 2, added[-1], "the lines of both files")
        self.assertEqual(page.console_panel(), panel + added)

    def test_a_short_file_that_claims_more_pixels_takes_no_memory(self):
        header = scene.block_picture(1, 1, NEW_WOOD_COLOURS)[:54]
        # what, the pixels claimed (width, height), the bytes after the header
        cases = [
            ("60 bytes claiming 16384 by 16384 pixels (768 MB)", (16384, 16384), 6),
            # Longer than its pixels, and short of them only once the
            # header's bytes are counted too.
            ("a byte short of 4096 by 2048 pixels (24 MB)", (4096, 2048), 4096 * 3 * 2048 - 1),
        ]
        page = self.open(QUILTWORK)
        for what, (width, height), pixel_bytes in cases:
            with self.subTest(what):
                claim = bytearray(header)
                struct.pack_into("<ii", claim, 18, width, height)
                memory, panel = page.evaluate("HEAP8.length"), page.console_panel()
                self.choose(page, WOOD_FILE, bytes(claim) + bytes(pixel_bytes))
                self.wait_for_lines(page, len(panel) + 2,
                                    picture_refused(WOOD_FILE, "Premature end of file: %s.")[-1],
                                    "the lines of the file")
                self.assertEqual(page.evaluate("HEAP8.length"), memory, "the memory grew")


class Editor(WebTestCase):
    """quiltwork.html's editor holds the block file the page runs. A pause
    in the typing reloads its text as a dropped file is reloaded: the same
    messages, the picture kept when it does not build, and no frame or
    program before the pause. The lines that the messages name are marked
    until a reload succeeds, and listed for the keyboard with their reasons.
    The text is kept across a reload and a new tab; a dropped file replaces
    it (typing that it replaced comes back with Undo), a save of a dropped
    file gives its bytes back, and a lost context comes back with the last
    text that built."""

    PAUSE_MS = 300
    ORIGINAL = [square[4] for square in scene.SQUARES]
    SWAPPED = [[(c[2], c[1], c[0]) for c in square] for square in ORIGINAL]
    RELOADED = ("stdout", "Reloaded %s.\n" % programs.BLOCK_FILE)
    REFUSED = ("stderr", "%s was not reloaded: the previous shaders stay in use.\n"
               % programs.BLOCK_FILE)
    AREA = "document.querySelector('#editor textarea')"

    def setUp(self):
        super().setUp()
        with open(web_cases.SHIPPED_BLOCK_FILE, "rb") as f:
            self.shipped = f.read()

    def line_of(self, start):
        """The number of the shipped block file's first line that starts
        with start (after its indentation)."""
        lines = self.shipped.decode().split("\n")
        return 1 + [line.strip().startswith(start) for line in lines].index(True)

    def open_editor(self):
        page = self.open(QUILTWORK)
        # When the text last changed, for the pause that a build must wait for.
        page.evaluate(self.AREA + ".addEventListener('input', () => "
                      "window.lastInputMs = performance.now())")
        return page

    def text(self, page):
        return page.evaluate(self.AREA + ".value")

    def canvas_shot(self, page):
        """The canvas at the size the page gives it beside the editor."""
        return self.shot(page, *page.evaluate(
            "(() => { const box = canvas.getBoundingClientRect(); "
            "return [Math.round(box.width), Math.round(box.height)]; })()"))

    def squares_shot(self, page, squares):
        """canvas_shot once it shows the squares (see once_composited)."""
        def check():
            shot = self.canvas_shot(page)
            self.assert_squares(shot, squares)
            return shot
        return self.once_composited(check)

    def caret(self, page, where):
        """Puts the caret at the "|" of where, a text of the editor's with a
        "|" in it (at the end of the text for "|"), in the focused editor."""
        before, after = where.split("|")
        page.evaluate("""((before, after) => {
            const area = %s;
            const at = after ? area.value.indexOf(before + after) + before.length
                             : area.value.length;
            area.focus();
            area.setSelectionRange(at, at);
        })(%s, %s)""" % (self.AREA, json.dumps(before), json.dumps(after)))

    def mark_messages(self, page):
        """{line: message} of the list of marks under the text, which
        names the lines that the gutter marks, with what it says of them."""
        listed = page.evaluate("""Array.from(document.querySelectorAll(
            '#editor .editor-marks button'), e => [e.textContent, e.title])""")
        gutter = page.evaluate("""Object.fromEntries(Array.from(document.querySelectorAll(
            '#editor .marked'), e => [e.textContent, e.title]))""")
        for name, title in listed:
            number = name.replace("Line ", "")
            if number in gutter:  # numbers are drawn for the rows in view only
                self.assertEqual(gutter[number], title)
        return {int(name.replace("Line ", "")): title for name, title in listed}

    def marks(self, page, laid_out=False):
        """The line numbers marked in the gutter, each checked to stand
        beside its row of the text: rows of the style's height, or
        (laid_out) of the height that the text's layout gives them, the
        scrolled height over the number of lines, which a rounding layout
        makes differ from the style's."""
        marks = page.evaluate("""((laidOut) => {
            const area = %s, style = getComputedStyle(area);
            const lines = area.value.split('\\n').length;
            const padding = parseFloat(style.paddingTop) + parseFloat(style.paddingBottom);
            const row = laidOut ? (area.scrollHeight - padding) / lines
                                : parseFloat(style.lineHeight);
            const top = area.getBoundingClientRect().top + parseFloat(style.paddingTop)
                - area.scrollTop;
            return Array.from(document.querySelectorAll('#editor .marked'), e => [
                Number(e.textContent),
                e.getBoundingClientRect().top - (top + (Number(e.textContent) - 1) * row)]);
        })(%s)""" % (self.AREA, json.dumps(laid_out)))
        for line, off in marks:
            self.assertLess(abs(off), 1, "the mark of line %d is %g px off its row" % (line, off))
        return [line for line, _ in marks]

    def type_and_take_back(self, page):
        """Types "x" and takes it back with Backspace, within the pause (the
        case is skipped where a busy browser took longer)."""
        page.type_text("x")
        first = page.evaluate("window.lastInputMs")
        page.key("Backspace")
        gap = page.evaluate("window.lastInputMs") - first
        if gap >= self.PAUSE_MS - 50:
            self.skipTest("the two keys came %d ms apart" % gap)

    def after_pause(self, page, panel, frames, links, last_line):
        """Waits for the lines that the pause's reload prints; checks that
        it built one program at most, and only after the pause. With
        last_line None, that nothing is printed or built."""
        if last_line is None:
            time.sleep(self.PAUSE_MS / 1000 + 0.5)
            self.assertEqual(page.console_panel(), panel)
            self.assertEqual((page.links(), page.frames()), (links, frames), "programs, frames")
            return
        harness.wait_until(lambda: len(page.console_panel()) > len(panel)
                           and page.console_panel()[-1] == last_line, "the reload's lines")
        built = last_line == self.RELOADED
        if built:
            # The lines come before the frame they ask for, which a busy
            # browser may draw a good while later.
            harness.wait_until(lambda: page.frames() > frames, "the reload's frame")
        time.sleep(0.3)  # a second reload or frame would be in by now
        self.assertEqual(page.links(), links + built, "programs built")
        self.assertEqual(page.frames(), frames + built, "frames drawn")
        if built:
            pause = page.evaluate("window.quiltworkLastLinkMs - window.lastInputMs")
            self.assertGreaterEqual(pause, self.PAUSE_MS - 10, "built before the pause")

    def test_typing_rebuilds_after_the_pause_and_marks_the_lines_in_error(self):
        fragment_begins = self.line_of("#beginglsl fragmentshader")
        # where the caret goes (None: where it is), what is typed, the
        # last line of the reload, the lines marked, the squares shown
        cases = [
            ("theTexCoord)| * vec4", ".bgra", self.RELOADED, [], self.SWAPPED),
            # Typed and taken back within the pause: nothing new to build.
            (None, "x, Backspace", None, [], None),
            ("    |FragColor =", "x", self.REFUSED, [self.line_of("FragColor =")], None),
            (None, "Backspace", self.RELOADED, [], self.SWAPPED),
            ("|#endglsl\n\n#beginglsl fragmentshader", "x", self.REFUSED, [fragment_begins],
             None),
            (None, "Backspace", self.RELOADED, [], self.SWAPPED),
        ]
        page = self.open_editor()
        self.assertEqual(self.text(page), self.shipped.decode())
        before = self.canvas_shot(page)
        self.assert_squares(before, self.ORIGINAL)
        for where, typed, last_line, marked, squares in cases:
            with self.subTest(where=where, typed=typed):
                panel, frames, links = page.console_panel(), page.frames(), page.links()
                if where:
                    self.caret(page, where)
                if typed == "Backspace":
                    page.key(typed)
                elif typed == "x, Backspace":
                    self.type_and_take_back(page)
                else:
                    page.type_text(typed)
                self.after_pause(page, panel, frames, links, last_line)
                self.assertEqual(self.marks(page), marked)
                messages = self.mark_messages(page)
                self.assertEqual(sorted(messages), marked)
                if where == "    |FragColor =":
                    # The file's line first, then the block's.
                    self.assertRegex(messages[marked[0]],
                                     r"\ALine %d of %s \(line \d+ of SquareFragment\): \S"
                                     % (marked[0], programs.BLOCK_FILE))
                if squares:
                    shot = self.squares_shot(page, squares)
                else:
                    shot = self.canvas_shot(page)
                    self.assertTrue(shot.data == before.data, "the picture changed")
                before = shot
        self.assertEqual(page.status(), "")

    def test_the_inline_page_has_no_editor(self):
        page = self.open(programs.by_name("quiltwork_inline"))
        self.assertEqual(page.evaluate("[document.getElementById('editor'), "
                                       "document.querySelectorAll('textarea').length]"),
                         [None, 0])

    def test_the_lines_that_start_up_names_are_marked_with_the_reason(self):
        page = self.open(QUILTWORK, "broken_block_file")
        line = self.line_of("#beginglsl vertexshader")
        panel = page.console_panel()
        named = panel.index(("stderr", "     Error on line %d of %s.\n" % (
            line, programs.BLOCK_FILE)))
        self.assertEqual(self.marks(page), [line])
        message = "%s Error on line %d of %s." % (panel[named - 1][1].strip(), line,
                                                  programs.BLOCK_FILE)
        self.assertIn("vertexshadr", message)
        self.assertEqual(self.mark_messages(page), {line: message})
        # Without a mouse: Escape, then Tab, moves on from the text to the
        # list of the marks, and Enter on one puts the caret on its line.
        self.caret(page, "|")
        page.key("Escape")
        page.key("Tab")
        self.assertEqual(page.evaluate("document.activeElement.getAttribute('aria-label')"),
                         "Line %d: %s" % (line, message))
        page.key("Enter")
        harness.wait_until(lambda: page.evaluate("document.activeElement.tagName") == "TEXTAREA",
                           "the caret back in the text")
        at = page.evaluate(self.AREA + ".selectionStart")
        self.assertEqual(self.text(page)[:at].count("\n") + 1, line)

    def test_200_characters_typed_without_a_pause_build_once(self):
        page = self.open_editor()
        panel, frames, links = page.console_panel(), page.frames(), page.links()
        self.caret(page, "|")  # after the last block: a note
        typed = "a note typed in one go, which the loader passes over. " * 4
        page.type_text(typed[:200])
        self.after_pause(page, panel, frames, links, self.RELOADED)
        self.assertEqual(self.text(page), self.shipped.decode() + typed[:200])

    def test_on_a_phone_upright_the_text_is_legible_and_the_picture_in_view(self):
        page = self.open(QUILTWORK, phone=(390, 844))
        self.caret(page, "|")
        page.type_text("typed at the end")
        harness.wait_until(lambda: page.console_panel()[-1] == self.RELOADED, "the reload")
        layout = page.evaluate("""(() => {
            const area = %s, box = area.getBoundingClientRect();
            const picture = canvas.getBoundingClientRect();
            return {font: parseFloat(getComputedStyle(area).fontSize), height: innerHeight,
                    picture: [picture.top, picture.bottom], text: [box.top, box.bottom]};
        })()""" % self.AREA)
        self.assertGreaterEqual(layout["font"], 13, layout)
        for top, bottom in (layout["picture"], layout["text"]):
            self.assertTrue(0 <= top < bottom <= layout["height"] + 0.5, layout)

    def test_tab_indents_escape_then_tab_moves_on_and_the_end_keeps_the_text(self):
        page = self.open_editor()
        self.caret(page, "    |FragColor =")
        page.key("Tab")
        self.assertIn("\n        FragColor =", self.text(page))
        # Escape twice is not the end of the program; the Tab after it is
        # the page's, and goes on to the console.
        page.key("Escape")
        page.key("Escape")
        time.sleep(0.3)
        self.assertEqual(page.status(), "")
        page.key("Tab")
        self.assertEqual(page.evaluate("document.activeElement.id"), "console")
        self.assertIn("\n        FragColor =", self.text(page))
        page.evaluate("canvas.focus()")
        page.key("Escape")
        harness.wait_until(page.status, "end of the program")
        self.assertEqual(page.status(), "Quiltwork has ended with exit status 0.")
        self.assertTrue(page.evaluate(self.AREA + ".readOnly"), "an ended program's text")
        # Reloaded, the page starts again with the text as it was.
        edited = self.text(page)
        page.open(page.evaluate("location.href"))
        self.wait_started(page)
        self.assertEqual(self.text(page), edited)
        self.assertEqual(page.status(), "")

    def note(self, page):
        return page.evaluate("document.querySelector('#editor .editor-note').textContent")

    def test_the_text_survives_a_reload_and_a_new_tab_and_the_page_file_is_a_click_away(self):
        page = self.open_editor()
        panel, frames, links = page.console_panel(), page.frames(), page.links()
        self.caret(page, "theTexCoord)| * vec4")
        page.type_text(".bgra")
        self.after_pause(page, panel, frames, links, self.RELOADED)
        edited, address = self.text(page), page.evaluate("location.href")
        back = ("Your text of %s from your last visit is back. Use the page's own file"
                % programs.BLOCK_FILE)
        for how in ("reload", "new tab"):
            with self.subTest(how):
                if how == "reload":
                    page.open(address)
                    self.wait_started(page)
                else:
                    page = self.open(QUILTWORK, url=address)
                # Start-up builds the page's file, then the kept text.
                harness.wait_until(lambda: len(page.console_panel()) == 7, "the kept text built")
                self.assertEqual(page.console_panel()[-1], self.RELOADED)
                self.assertEqual(self.text(page), edited)
                self.assertEqual(self.note(page), back)
                self.squares_shot(page, self.SWAPPED)
        self.click(page, "#editor .editor-note button")
        harness.wait_until(lambda: len(page.console_panel()) == 8, "the page's file built")
        self.assertEqual(page.console_panel()[-1], self.RELOADED)
        self.assertEqual(self.text(page), self.shipped.decode())
        self.squares_shot(page, self.ORIGINAL)
        page.open(address)
        self.wait_started(page)
        time.sleep(0.3)  # a build of a kept text would be on its way
        self.assertEqual((self.text(page), self.note(page), len(page.console_panel())),
                         (self.shipped.decode(), "", 6))

    def test_typing_that_dropped_files_replaced_comes_back_with_undo(self):
        page = self.open_editor()
        swapped = shipped_block_file(FileDrops.SAMPLE,
                                     FileDrops.SAMPLE.replace(b")", b").bgra", 1))
        replaced = ("%s from outside has replaced your typing. Undo" % programs.BLOCK_FILE)
        # No typing to replace (the page's own file), then typing replaced
        # by two files in turn: the second keeps the way back.
        for count, data, note in ((7, swapped, ""), (None, None, None), (9, swapped, replaced),
                                  (10, self.shipped, replaced)):
            if data is None:
                panel, frames, links = page.console_panel(), page.frames(), page.links()
                self.caret(page, "|")
                page.type_text("// typed")
                self.after_pause(page, panel, frames, links, self.RELOADED)
                typed = self.text(page)
                continue
            frames = page.frames()
            page.drop_files(300, 300, [self.file(programs.BLOCK_FILE, data)])
            harness.wait_until(lambda: len(page.console_panel()) == count, "the dropped file")
            harness.wait_until(lambda: page.frames() > frames, "the dropped file's frame")
            self.assertEqual((self.text(page), self.note(page)), (data.decode(), note))
        self.click(page, "#editor .editor-note button")
        self.assertEqual((self.text(page), self.note(page)), (typed, ""))
        harness.wait_until(lambda: len(page.console_panel()) == 11, "the typing built")
        self.assertEqual(page.console_panel()[-1], self.RELOADED)

    def test_a_save_of_a_dropped_file_gives_its_bytes_back_and_says_what_an_edit_changes(self):
        name = programs.BLOCK_FILE
        latin1 = self.shipped.replace(b"Brindlewick.glsl:", b"Brindlewick.glsl (caf\xe9):", 1)
        # what, the file, the page's note on it
        cases = [
            ("mixed line ends", self.shipped.replace(b"\n", b"\r\n", 10),
             "%s mixes line ends: a save after an edit ends every line with CRLF." % name),
            ("CR alone", self.shipped.replace(b"\n", b"\r"),
             "%s ends its lines with CR alone: the program reads it as one line, and the "
             "editor shows 47. An edit hands the program the lines shown, ended with LF."
             % name),
            ("a Latin-1 byte", latin1,
             "%s has bytes that are not UTF-8, shown as \ufffd: a save after an edit writes "
             "UTF-8." % name),
            ("a byte order mark and CRLF", b"\xef\xbb\xbf" + self.shipped.replace(b"\n", b"\r\n"),
             ""),
        ]
        page = self.open_editor()
        self.watch_downloads(page)
        for what, data, note in cases:
            with self.subTest(what):
                count = len(self.downloads(page)) + 1
                page.drop_files(300, 300, [self.file(name, data)])
                shown = data.decode("utf-8", "replace").replace("\r\n", "\n").replace("\r", "\n")
                harness.wait_until(lambda: self.note(page) == note, "the note")
                self.assertEqual(self.text(page), shown)
                self.click(page, "#editor .editor-bar button")
                harness.wait_until(lambda: len(self.downloads(page)) == count, "a download")
                self.assertEqual(self.downloads(page)[-1], (name, data))
        # Edited, the text is saved as the editor holds it.
        page.drop_files(300, 300, [self.file(name, latin1)])
        harness.wait_until(lambda: "caf" in self.text(page), "the text")
        self.caret(page, "|")
        page.type_text("//")
        self.click(page, "#editor .editor-bar button")
        harness.wait_until(lambda: len(self.downloads(page)) == len(cases) + 1, "a download")
        self.assertEqual(self.downloads(page)[-1][1],
                         latin1.replace(b"\xe9", "\ufffd".encode()) + b"//")

    def test_the_marks_of_a_long_file_stay_by_their_rows(self):
        """A row's height that the layout rounds, as a browser's zoom of
        110 % makes it (18 px a row, 19.8 device pixels): the gutter
        follows the text's own rows to the end of a long file."""
        page = self.open(QUILTWORK)
        page.evaluate("document.querySelector('#editor .editor-body').style.lineHeight = '18.3px'")
        # The error near the end of 4,000 lines, and the text scrolled there.
        broken = b"//\n" * 4000 + shipped_block_file(FileDrops.SAMPLE,
                                                     b"FragColor = undeclaredColour;")
        line = 1 + broken.split(b"\n").index(b"    FragColor = undeclaredColour;")
        page.drop_files(300, 300, [self.file(programs.BLOCK_FILE, broken)])
        self.wait_for_lines(page, 8, self.REFUSED, "the refused build")
        page.evaluate(self.AREA + ".scrollTop = 1e9")
        harness.wait_until(lambda: self.marks(page, laid_out=True) == [line], "the mark in view")

    def test_text_dragged_inside_the_editor_is_the_editor_s(self):
        page = self.open_editor()
        # A drop of text is left to the text area; one of files is the page's.
        prevented = page.evaluate("""((area) => {
            const drop = (data) => {
                const event = new DragEvent('drop', {dataTransfer: data, bubbles: true,
                                                      cancelable: true});
                area.dispatchEvent(event);
                return event.defaultPrevented;
            };
            const text = new DataTransfer(), files = new DataTransfer();
            text.setData('text/plain', 'dragged');
            files.items.add(new File(['notes'], 'notes.txt'));
            return [drop(text), drop(files)];
        })(%s)""" % self.AREA)
        self.assertEqual(prevented, [False, True])
        if ENGINE in ("swiftshader", "llvmpipe"):
            # Chromium's driver drags for real: the text lands in the text.
            x, y = page.evaluate("(b => [b.x + 200, b.y + 5])(%s.getBoundingClientRect())"
                                 % self.AREA)
            data = {"items": [{"mimeType": "text/plain", "data": "dragged"}],
                    "dragOperationsMask": 1}
            for kind in ("dragEnter", "dragOver", "drop"):
                page.call("Input.dispatchDragEvent", type=kind, x=x, y=y, data=data)
            harness.wait_until(lambda: "dragged" in self.text(page), "the dragged text")
        read = programs.data_files(QUILTWORK)
        self.wait_for_lines(page, 7, ("stderr", "notes.txt was not read: the program reads only "
                                      "%s and %s.\n" % (", ".join(read[:-1]), read[-1])),
                            "the line of the dropped file")

    def downloads(self, page):
        """[(name, bytes)] of what the page has handed the browser to
        download since watch_downloads."""
        return [(name, base64.b64decode(data))
                for name, data in page.evaluate("window.quiltworkDownloads")]

    def watch_downloads(self, page):
        # A download is a link with a download name, clicked: its data is
        # read as the browser reads it, from the link's address.
        page.evaluate("""window.quiltworkDownloads = [];
            document.addEventListener('click', (event) => {
                const link = event.target;
                if (!(link instanceof HTMLAnchorElement) || !link.download) return;
                fetch(link.href).then(r => r.blob()).then(blob => new Promise(done => {
                    const reader = new FileReader();
                    reader.onload = () => done(reader.result.split(',')[1] || '');
                    reader.readAsDataURL(blob);
                })).then(data => window.quiltworkDownloads.push([link.download, data]));
            }, true)""")

    def test_a_dropped_file_replaces_the_text_and_a_save_downloads_it(self):
        page = self.open_editor()
        self.watch_downloads(page)
        # A byte order mark and Windows line ends: the program reads them,
        # and the text saved is the file that was dropped.
        dropped = b"\xef\xbb\xbf" + self.shipped.replace(
            FileDrops.SAMPLE, FileDrops.SAMPLE.replace(b")", b").bgra", 1)).replace(
            b"\n", b"\r\n")
        frames = page.frames()
        page.drop_files(300, 300, [self.file(programs.BLOCK_FILE, dropped)])
        harness.wait_until(lambda: page.console_panel()[-1] == self.RELOADED, "the reload")
        harness.wait_until(lambda: page.frames() > frames, "the frame after the drop")
        self.squares_shot(page, self.SWAPPED)
        self.assertEqual(self.text(page), dropped.decode().replace("\r\n", "\n"))
        self.caret(page, "|")
        page.key("s", ctrl=True)
        harness.wait_until(lambda: self.downloads(page), "a download")
        self.assertEqual(self.downloads(page), [(programs.BLOCK_FILE, dropped)])
        # The button saves what the editor holds now.
        page.type_text("//")
        box = page.evaluate("(() => { const b = document.querySelector('#editor button')"
                            ".getBoundingClientRect(); return [b.x + b.width / 2, "
                            "b.y + b.height / 2]; })()")
        page.mouse_button(*box, down=True)
        page.mouse_button(*box, down=False)
        harness.wait_until(lambda: len(self.downloads(page)) == 2, "a second download")
        self.assertEqual(self.downloads(page)[1], (programs.BLOCK_FILE, dropped + b"//"))
        self.assertEqual(page.status(), "")
        # The desktop program takes the saved file as it is.
        workdir = harness.scratch_dir(self)
        scene.write_pictures(workdir)
        with open(os.path.join(workdir, programs.BLOCK_FILE), "wb") as f:
            f.write(self.downloads(page)[1][1])
        run = harness.Program(self.x, workdir, command=[os.path.join(DESKTOP_BIN, QUILTWORK.name)])
        try:
            run.wait_window(QUILTWORK.title, settled=True)
            self.assert_squares(run.settled_screenshot(), self.SWAPPED)
            run.key("Escape")
            self.assertEqual(run.wait(), 0)
        finally:
            run.kill()
        self.assertEqual(run.stderr(), b"")

    def test_a_lost_context_comes_back_with_the_last_text_that_built(self):
        page = self.open_editor()
        for where, typed, last_line in (("theTexCoord)| * vec4", ".bgra", self.RELOADED),
                                        ("    |FragColor =", "x", self.REFUSED)):
            panel, frames, links = page.console_panel(), page.frames(), page.links()
            self.caret(page, where)
            page.type_text(typed)
            self.after_pause(page, panel, frames, links, last_line)
        edited = self.text(page)
        self.lose_and_restore(page)
        self.squares_shot(page, self.SWAPPED)
        self.assertEqual(self.text(page), edited)


class ContextLoss(WebTestCase):
    """A lost context comes back with its program, buffers and textures,
    built from the files it drew before the loss; the console says that it
    was lost and is back, and what start-up printed is not printed again."""

    CASES = [(program, "pictures") for program in programs.PROGRAMS] + [
        (QUILTWORK, "broken_block_file"), (QUILTWORK, "missing_picture")]

    def assert_restored_as_before(self, page):
        """A lost and restored context shows what the page showed before,
        and prints that it was lost and is back, and nothing more."""
        before = self.settled_shot(page)
        panel = page.console_panel()
        self.lose_and_restore(page)
        self.assert_shows(page, before)
        self.assertEqual(page.console_panel(), panel + [LOST, BACK])

    def test_lost_and_restored(self):
        browser = self.browser()
        for program, case in self.CASES:
            with self.subTest(program=program.name, case=case):
                page = self.open(program, case, browser=browser)
                self.assert_restored_as_before(page)

    def test_restored_from_the_files_last_drawn(self):
        """Files that the page refused are not what a restored context is
        built from."""
        broken = shipped_block_file(b"#beginglsl vertexshader", b"#beginglsl vertexshadr")
        not_reloaded = "%s was not reloaded: the previous shaders stay in use.\n" % (
            programs.BLOCK_FILE)
        cut_short = picture_refused(WOOD_FILE, "Premature end of file: %s.")[-1]
        # what, [(file, contents, its last line)]
        cases = [
            ("a block file that does not build, an empty picture",
             [(programs.BLOCK_FILE, broken, ("stderr", not_reloaded)),
              (WOOD_FILE, b"", picture_refused(
                  WOOD_FILE, "Not a valid 24-bit, BI_RGB, bitmap file: %s.")[-1])]),
            ("a picture cut short", [(WOOD_FILE, NEW_WOOD[:100], cut_short)]),
            ("a new picture, then one cut short",
             [(WOOD_FILE, NEW_WOOD, ("stdout", "Reloaded %s.\n" % WOOD_FILE)),
              (WOOD_FILE, NEW_WOOD[:100], cut_short)]),
        ]
        browser = self.browser()
        for what, files in cases:
            with self.subTest(what):
                page = self.open(QUILTWORK, browser=browser)
                for name, data, last in files:
                    count, frames = len(page.console_panel()) + 1, page.frames()
                    self.choose(page, name, data)
                    self.wait_for_lines(page, count, last, "the lines of " + name)
                    if last[0] == "stdout":  # reloaded: its frame comes after the line
                        harness.wait_until(lambda: page.frames() > frames, "the frame of " + name)
                self.assert_restored_as_before(page)

    def test_a_file_chosen_while_lost_is_taken_after_the_restore(self):
        # Two copies chosen at once: the newer is the one taken, once.
        page = self.open(QUILTWORK)
        panel = page.console_panel()
        self.lose_and_restore(page, lambda: self.choose(page, WOOD_FILE, NEW_WOOD, copies=2))
        reloaded = ("stdout", "Reloaded %s.\n" % WOOD_FILE)
        self.wait_for_lines(page, len(panel) + 3, reloaded, "the reload after the restore")
        self.assertEqual(page.console_panel(), panel + [LOST, BACK, reloaded])
        time.sleep(0.3)  # the browser shows the frame a moment after it is drawn
        self.assert_square_shows(self.shot(page), FileDrops.WOOD, NEW_WOOD_COLOURS)

    def test_a_loss_during_a_reload_is_named_and_its_file_not_rebuilt(self):
        """A reload that loses the context (a build that takes the browser
        too long) is named as the likely cause, and the restore builds the
        files shown before it, not the one that may lose it again."""
        swapped = shipped_block_file(FileDrops.SAMPLE,
                                     FileDrops.SAMPLE.replace(b")", b").bgra", 1))
        # file, contents, the WebGL call during which the context is lost
        cases = [(programs.BLOCK_FILE, swapped, "compileShader"),
                 (WOOD_FILE, NEW_WOOD, "texImage2D")]
        browser = self.browser()
        for name, data, call in cases:
            with self.subTest(file=name):
                page = self.open(QUILTWORK, browser=browser)
                before = self.settled_shot(page)
                page.evaluate("""((name) => {
                    window.loser = canvas.getContext('webgl2')
                        .getExtension('WEBGL_lose_context');
                    const prototype = WebGL2RenderingContext.prototype, call = prototype[name];
                    prototype[name] = function() {
                        prototype[name] = call;
                        loser.loseContext();
                        return call.apply(this, arguments);
                    };
                })(%s)""" % json.dumps(call))
                panel = page.console_panel()
                lost = ("stderr", "The WebGL context was lost during the reload of %s, the "
                        "likely cause. The picture comes back when the browser restores the "
                        "context.\n" % name)
                self.choose(page, name, data)
                harness.wait_until(lambda: lost in page.console_panel(), "the line of the loss")
                frames = page.frames()
                page.evaluate("loser.restoreContext()")
                harness.wait_until(lambda: page.frames() > frames, "frame after restore")
                self.assert_shows(page, before)
                added = page.console_panel()[len(panel):]
                self.assertEqual(added[-2:], [lost, (
                    "stdout", "The WebGL context is back: the scene is made again from the files "
                    "last shown, not from the %s whose reload was running when it was lost.\n"
                    % name)])
                if name == programs.BLOCK_FILE:  # its build cannot succeed once lost
                    self.assertNotIn(("stdout", "Reloaded %s.\n" % name), added)

    def test_a_loss_while_the_scene_is_made_again_is_named(self):
        page = self.open(QUILTWORK)
        panel = page.console_panel()
        # The restore's build loses the context again (so that a frame
        # after it may or may not come).
        page.evaluate("""(() => {
            window.loser = canvas.getContext('webgl2').getExtension('WEBGL_lose_context');
            loser.loseContext();
        })()""")
        harness.wait_until(lambda: page.console_panel()[-1:] == [LOST], "the line of the loss")
        page.evaluate("""(() => {
            const prototype = WebGL2RenderingContext.prototype, call = prototype.compileShader;
            prototype.compileShader = function() {
                prototype.compileShader = call;
                loser.loseContext();
                return call.apply(this, arguments);
            };
            loser.restoreContext();
        })()""")
        again = ("stderr", "The WebGL context was lost again while the scene was made again, "
                 "the likely cause. The picture comes back when the browser restores the "
                 "context.\n")
        harness.wait_until(lambda: page.console_panel()[-1] == again, "the line of the loss")
        self.assertEqual(page.console_panel()[:len(panel) + 2], panel + [LOST, BACK])


class Exit(WebTestCase):

    def test_escape_ends_with_status_0(self):
        for program in programs.PROGRAMS:
            with self.subTest(program.name):
                page = self.open(program)
                page.key("Escape")
                harness.wait_until(page.status, "end of the program")
                self.assertEqual(page.status(),
                                 "%s has ended with exit status 0." % program.title)
                # A program that has ended takes no file: the button says so,
                # and a file dropped on the page does not take its place (nor
                # the editor's text) but gets a line that says how to start
                # again.
                self.assertEqual(page.evaluate(
                    "['file-button', 'file-chooser'].map(id => document.getElementById(id)"
                    ".disabled)"), [True, True])
                address = page.evaluate("location.href")
                frames = page.frames()
                page.move_mouse(60, 60)
                text = page.evaluate(Editor.AREA + "?.value")
                page.drop_files(300, 300, [self.file(WOOD_FILE, NEW_WOOD),
                                           self.file(programs.BLOCK_FILE, b"dropped")])
                ended = [("stderr", "%s was not read: %s has ended. Reload the page to start it "
                          "again.\n" % (name, program.title))
                         for name in (WOOD_FILE, programs.BLOCK_FILE)]
                self.wait_for_lines(page, 8, ended[-1], "the lines of the files")
                time.sleep(0.3)
                self.assertEqual(page.evaluate(Editor.AREA + "?.value"), text)
                self.assertEqual(text is None, not program.reads_block_file)
                self.assertEqual(page.evaluate("location.href"), address)
                self.assertEqual(page.frames(), frames, "a frame after the end")
                self.assertEqual(page.console_panel()[6:], ended)


class BadFiles(WebTestCase):
    """A missing or broken file: the desktop's messages and picture."""

    CASES = [(case, program) for case in web_cases.SAME_AS_DESKTOP
             for program in web_cases.programs_of(case)]

    # What both should say and show, whatever the desktop does: the lines
    # after the six, by stream, and the squares that show their pictures
    # (None: all four white, each drawn by the stand-in of program 0).
    NO_SHADERS = "GlShaderMgr::CompileAndLinkAll: No shaders to compile.\n"
    EXPECTED = {
        "missing_picture": ([], ["Unable to open file: %s\n" % web_cases.BROKEN_PICTURE],
                            (0, 1, 3)),
        "broken_picture": ([], ["Premature end of file: %s.\n" % web_cases.BROKEN_PICTURE],
                           (0, 1, 3)),
        "broken_block_file": (["OpenGL ERROR: GL_INVALID_VALUE.\n"], [
            "GlShaderMgr::AllocateShdrInfo: Invalid shader type name `vertexshadr'.\n",
            "     Error on line %d of %s.\n" % (
                shipped_line_of(b"#beginglsl vertexshader"), programs.BLOCK_FILE),
            NO_SHADERS], None),
        "missing_block_file": (["OpenGL ERROR: GL_INVALID_VALUE.\n"], [
            "GlShaderMgr::LoadShaderSource: Failed to open shader source file %s.\n"
            % programs.BLOCK_FILE, NO_SHADERS], None),
    }

    def assert_expected(self, case, out, err, shot):
        want_out, want_err, shown = self.EXPECTED[case]
        self.assertEqual((out, err), ([("stdout", t) for t in want_out],
                                      [("stderr", t) for t in want_err]))
        if shown:
            scene.SceneTestCase.assert_layout(self, shot, shown)
            return
        for k in range(4):
            l, t, r, b = scene.square_box(k, shot.width, shot.height)
            inside = shot.crop(l + 1, t + 1, r - l - 2, b - t - 2)
            self.assertEqual(set(inside.data), {255}, "square %d is not white" % k)

    def test_same_messages_and_picture_as_the_desktop(self):
        browser = self.browser()
        for case, program in self.CASES:
            with self.subTest(case=case, program=program.name):
                out, err, picture = self.desktop(program, case)
                page = self.open(program, case, browser=browser)
                panel = page.console_panel()[6:]
                # The desktop's streams are two files: compare each in order.
                page_out = [line for line in panel if line[0] == "stdout"]
                page_err = [line for line in panel if line[0] == "stderr"]
                self.assertEqual(page_out, lines(out, "stdout")[6:])
                self.assertEqual(page_err, lines(err, "stderr"))
                shot = self.shot(page)
                self.assert_same_picture(shot, picture)
                self.assert_expected(case, page_out, page_err, shot)


class GeometryShader(WebTestCase):
    """WebGL 2 has no geometry shaders: a block of one is reported as a
    shader that could not be made, and the page goes on, as a desktop
    driver without them would."""

    def test_reported_and_the_page_goes_on(self):
        page = self.open(QUILTWORK, "geometry_block")
        errors = [text for stream, text in page.console_panel() if stream == "stderr"]
        self.assertEqual(errors[:2], [
            "GlShaderMgr compilation: Not a shader! Possibly an allocation error.\n",
            "    Above error from compiling SquareGeometry.\n"])
        frames = page.frames()
        page.move_mouse(70, 70)
        harness.wait_until(lambda: page.frames() > frames, "frame after pointer motion")
        page.key("Escape")
        harness.wait_until(page.status, "end of the program")
        self.assertEqual(page.status(), "Quiltwork has ended with exit status 0.")


class NoWebGL2(WebTestCase):
    """A browser without WebGL 2, and one without any WebGL: no window.
    WebKit can turn off only the whole of WebGL; without WebGL 2 alone
    its pages are told that a canvas has none (browsers.NO_WEBGL2)."""

    def test_failure_line_and_status_minus_1(self):
        for webgl in ("1", "none"):
            browser = self.browser(webgl=webgl)
            for program in programs.PROGRAMS:
                with self.subTest(webgl=webgl, program=program.name):
                    page = self.open(program, browser=browser)
                    self.assertEqual(page.status(),
                                     "%s has ended with exit status -1." % program.title)
                    self.assertEqual(page.console_panel(),
                                     [("stdout", "Failed to create GLFW window!\n")])


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit("usage: %s ENGINE PAGES_DIR DESKTOP_BIN_DIR [unittest arguments]" % sys.argv[0])
    ENGINE, PAGES, DESKTOP_BIN = sys.argv[1], os.path.abspath(sys.argv[2]), sys.argv[3]
    # The shared browser lives as long as the process may: the test's time
    # limit in ctest, less a margin to report in.
    Shared.time_limit = int(os.environ.get("QUILTWORK_WEB_TIME_LIMIT", "280"))
    try:
        result = unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2, exit=False).result
    finally:
        Shared.close()
    sys.exit(not result.wasSuccessful())
