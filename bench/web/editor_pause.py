"""quiltwork.html's editor: from the pause in the typing to the frame of the
new shaders, in each engine set-up of the tests, as a Markdown table.

Usage: editor_pause.py BUILD_WEB_DIR [--runs N]

The editor hands its text to the program 300 ms after the last keystroke;
the time is from there (the page's performance.now() of the last input
event, plus 300 ms) to the first clear of the canvas after the reload, and
the share of it from the pause to the link of the new program (the build
before it). Each run types ".bgra" after a colour and then takes it back
with five Backspaces, both reloads that build; a browser of each set-up
serves every run of it.
"""

import argparse
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "testing"))
import browsers  # noqa: E402
import devtools  # noqa: E402
import harness  # noqa: E402

PAUSE_MS = 300
AREA = "document.querySelector('#editor textarea')"
PLACE = "theTexCoord)"  # ".bgra" goes after it


def reload_times(page, typing):
    """(pause to frame, pause to link) in ms of one edit typed by typing()."""
    links = page.links()
    typing()
    harness.wait_until(lambda: page.links() > links and page.evaluate(
        "window.quiltworkLastFrameMs > window.quiltworkLastLinkMs"),
        "the frame after the pause", timeout=30, interval=0.01)
    pause_end, frame, link = page.evaluate(
        "[window.lastInputMs + %d, window.quiltworkLastFrameMs, window.quiltworkLastLinkMs]"
        % PAUSE_MS)
    return frame - pause_end, link - pause_end


def engine_times(engine, xserver, page_path, runs):
    to_frame, to_link = [], []
    browser = browsers.start(engine, xserver, time_limit=600)
    server = devtools.PageServer(os.path.dirname(page_path),
                                 head_script=browsers.head_script(browser))
    try:
        page = browser.new_page()
        page.open(server.url + os.path.basename(page_path))
        harness.wait_until(page.frames, "first frame", timeout=30)
        page.evaluate(AREA + ".addEventListener('input', () => "
                      "window.lastInputMs = performance.now())")
        page.evaluate("""(() => { const area = %s;
            const at = area.value.indexOf(%r) + %d;
            area.focus(); area.setSelectionRange(at, at); })()""" % (AREA, PLACE, len(PLACE)))
        time.sleep(1)  # start-up's compiling done
        for _ in range(runs):
            for typing in (lambda: page.type_text(".bgra"),
                           lambda: [page.key("Backspace") for _ in range(5)]):
                frame, link = reload_times(page, typing)
                to_frame.append(frame)
                to_link.append(link)
    finally:
        server.close()
        browser.close()
    return to_frame, to_link


def spread(values):
    return "%.0f ms (%.0f to %.0f)" % (statistics.median(values), min(values), max(values))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    page_path = os.path.join(os.path.abspath(args.build), "quiltwork.html")
    print("| engine | pause to frame | of it, pause to the new program |")
    print("|---|---|---|")
    xserver = harness.XServer(1280, 1024)
    try:
        for engine in browsers.ENGINES:
            to_frame, to_link = engine_times(engine, xserver, page_path, args.runs)
            print("| %s | %s | %s |" % (engine, spread(to_frame), spread(to_link)))
    finally:
        xserver.stop()


if __name__ == "__main__":
    main()
