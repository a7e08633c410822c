"""The browser set-ups the web tests run on, behind one call.

    browser = browsers.start(engine, xserver, scale=1, webgl="2", time_limit=280)

engine is one of ENGINES: Chromium on SwiftShader (headless) or on Mesa's
llvmpipe under the X server (devtools.py), Firefox (bidi.py) or WebKit
(webdriver.py), both on llvmpipe under the X server too. scale is the
device pixel ratio; webgl is "2" (everything), "1" (WebGL 1 only: no
WebGL 2) or "none" (no WebGL at all); time_limit, in seconds, is when the
browser is ended whatever it is doing. Every browser has new_page() and
close(); its pages have the calls of devtools.PageBase and those of
devtools.Page that the tests use: open, evaluate, browser_console, the
input calls (mouse, wheel, key, touch, drop_files, choose_files),
phone_screen, viewport, screenshot_png and close. head_script() is what the page's
server must put first
into a page (for WebKit, which runs no script before the page, and
Firefox), and
file_url() the file:// address to open a page at.
"""


import bidi
import devtools
import webdriver

import harness  # noqa: E402

ENGINES = ("swiftshader", "llvmpipe", "firefox", "webkit")

# Where a browser cannot turn off WebGL 2 alone (WebKit): the page is told
# there is none, as a browser without it answers.
NO_WEBGL2 = """
(function() {
  var getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function(kind) {
    return kind == "webgl2" ? null : getContext.apply(this, arguments);
  };
})();
"""


def _chromium(renderer, xserver, scale, webgl, time_limit):
    if renderer == "llvmpipe":
        env = xserver.env
    else:
        env = harness._base_env()
    flags = {"2": [], "1": ["--disable-webgl2"], "none": ["--disable-webgl"]}[webgl]
    return devtools.Browser(renderer, scale=scale, env=env, extra_args=flags,
                            time_limit=time_limit)


def _firefox(xserver, scale, webgl, time_limit):
    prefs = {"2": {}, "1": {"webgl.enable-webgl2": False},
             "none": {"webgl.disabled": True}}[webgl]
    return bidi.Browser(xserver.env, scale=scale, prefs=prefs, time_limit=time_limit)


def _webkit(xserver, scale, webgl, time_limit):
    env = dict(xserver.env, GDK_SCALE="%d" % scale)
    args = ["--enable-webgl=false"] if webgl == "none" else []
    browser = webdriver.Browser(env, browser_args=args, time_limit=time_limit)
    if webgl == "1":
        browser.head_script = NO_WEBGL2 + browser.head_script
    return browser


def start(engine, xserver, scale=1, webgl="2", time_limit=280):
    if engine in ("swiftshader", "llvmpipe"):
        return _chromium(engine, xserver, scale, webgl, time_limit)
    if engine == "firefox":
        return _firefox(xserver, scale, webgl, time_limit)
    if engine == "webkit":
        return _webkit(xserver, scale, webgl, time_limit)
    raise ValueError(engine)


def head_script(browser):
    """What the page's server must put first into each page for this
    browser's probes."""
    return getattr(browser, "head_script", "")


def file_url(browser, path, folder):
    """The file:// address to open the page at path at: a copy with the
    probes in it (in folder) where the browser needs that."""
    if head_script(browser):
        return "file://" + webdriver.page_copy(path, folder, head_script(browser))
    return "file://" + path
