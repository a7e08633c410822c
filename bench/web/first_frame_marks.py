"""Where a page's first frame goes, in each engine set-up: marks of
performance.now() (from the start of the navigation) that a probe first in
the page takes at each step of a start-up, for the pages and the checked
yardstick (yardstick.py), cold (a new browser), in interleaved rounds.

Usage: first_frame_marks.py [--rounds N] [--engine E ...] [--warm] PAGE.html...

With --warm, each page is opened a second time in a new tab of the
browser that has shown it, and the second load is marked.

The marks: the end of the page's parsing (DOMContentLoaded), the
WebAssembly's compiling begun and done (pages only), the WebGL 2 context
asked for and made, the first shader compiled, the program linked, the first
texture uploaded, the longest wait for glGetError before the first frame
(start and end: the start-up's error check waits for the uploads and
mipmaps), the first animation frame asked for after that, and the first
clear (the first frame).
"""

import argparse
import os
import shutil
import statistics
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "testing"))
import browsers  # noqa: E402
import devtools  # noqa: E402
import harness  # noqa: E402
import yardstick  # noqa: E402

PROBE = """
window.quiltworkMarks = {};
(function() {
  var marks = window.quiltworkMarks, cleared = false;
  function mark(name) { if (!cleared && !(name in marks)) marks[name] = performance.now(); }
  document.addEventListener("DOMContentLoaded", function() { mark("parsed"); });
  var getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function() {
    mark("context asked");
    var context = getContext.apply(this, arguments);
    mark("context");
    return context;
  };
  var instantiate = WebAssembly.instantiate;
  WebAssembly.instantiate = function() {
    mark("compile starts");
    return instantiate.apply(WebAssembly, arguments).then(function(result) {
      mark("compiled wasm");
      return result;
    });
  };
  var request = window.requestAnimationFrame;
  window.requestAnimationFrame = function(callback) {
    if (!cleared && "check ends" in marks) marks["frame asked"] = performance.now();
    return request.call(window, callback);
  };
  if (!window.WebGL2RenderingContext) return;
  var prototype = WebGL2RenderingContext.prototype;
  function after(name, what) {
    var call = prototype[name];
    prototype[name] = function() {
      var result = call.apply(this, arguments);
      mark(what);
      return result;
    };
  }
  after("compileShader", "compiled");
  after("linkProgram", "linked");
  after("texImage2D", "uploaded");
  var getError = prototype.getError, longest = -1;
  prototype.getError = function() {
    var start = performance.now(), error = getError.call(this);
    var end = performance.now();
    if (!cleared && end - start > longest) {
      longest = end - start;
      marks["check starts"] = start;
      marks["check ends"] = end;
    }
    return error;
  };
  var clear = prototype.clear;
  prototype.clear = function(mask) {
    mark("first frame");
    cleared = true;
    return clear.call(this, mask);
  };
})();
"""

MARKS = ["parsed", "compile starts", "compiled wasm", "context asked", "context", "compiled",
         "linked", "uploaded", "check starts", "check ends", "frame asked", "first frame"]


def marks(engine, xserver, folder, name, warm):
    browser = browsers.start(engine, xserver, time_limit=120)
    try:
        head = browsers.head_script(browser)
        if head:
            # The driver's own probes and this one, first in the page.
            browser.head_script = head + PROBE
            page = browser.new_page()
        else:
            page = browser.new_page(before_page=PROBE)
        server = devtools.PageServer(folder, head_script=browsers.head_script(browser))
        try:
            for load in range(2 if warm else 1):
                if load:
                    page = browser.new_page() if head else browser.new_page(before_page=PROBE)
                page.open(server.url + name)
                harness.wait_until(lambda: page.frames(), "first frame", timeout=30,
                                   interval=0.01)
            return page.evaluate("window.quiltworkMarks")
        finally:
            server.close()
    finally:
        browser.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("pages", nargs="+")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--engine", action="append", choices=browsers.ENGINES)
    parser.add_argument("--warm", action="store_true")
    args = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="quiltwork-marks-")
    names = []
    for path in args.pages:
        names.append(os.path.basename(path))
        shutil.copy(path, folder)
    yardstick.write_page(os.path.join(HERE, "..", "..", "data"),
                         os.path.join(folder, "checked.html"), checked=True)
    names.append("checked.html")
    xserver = harness.XServer(1280, 1024)
    try:
        for engine in args.engine or browsers.ENGINES:
            runs = {name: [] for name in names}
            for _ in range(args.rounds):
                for name in names:
                    runs[name].append(marks(engine, xserver, folder, name, args.warm))
            print("%s, %s, %d interleaved rounds: median ms from the navigation's start"
                  % (engine, "warm" if args.warm else "cold", args.rounds))
            print()
            print("| page | " + " | ".join(MARKS) + " |")
            print("|---|" + "---|" * len(MARKS))
            for name in names:
                cells = []
                for mark in MARKS:
                    values = [run[mark] for run in runs[name] if mark in run]
                    cells.append("%.0f" % statistics.median(values) if values else "")
                print("| %s | %s |" % (name, " | ".join(cells)))
            print()
    finally:
        xserver.stop()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
