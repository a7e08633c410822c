"""The data folders the browser tests build pages of (QUILTWORK_WEB_DATA):
the test pictures, and the same with one file missing or broken.

Each case: name, whether only a program that reads the block file has it,
and a function that fills a folder. build_pages.py makes the folders and
pages; test_web.py opens them and runs the desktop programs in the same
folders for what they should show.
"""

import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path[:0] = [os.path.join(HERE, "..", "support"), os.path.join(SOURCE_DIR, "testing")]
import programs  # noqa: E402
import scene  # noqa: E402  (the asymmetric block pictures)

SHIPPED_BLOCK_FILE = os.path.join(SOURCE_DIR, "data", programs.BLOCK_FILE)
BROKEN_PICTURE = "WoodGrain.bmp"


def _pictures_and_blocks(folder, skip=()):
    scene.write_pictures(folder, skip)
    shutil.copy(SHIPPED_BLOCK_FILE, folder)


def _missing_picture(folder):
    _pictures_and_blocks(folder, skip=(programs.PICTURES.index(BROKEN_PICTURE),))


def _broken_picture(folder):
    _pictures_and_blocks(folder)
    path = os.path.join(folder, BROKEN_PICTURE)
    with open(path, "rb") as f:
        cut = f.read()[:200]  # ends inside the pixel rows
    with open(path, "wb") as f:
        f.write(cut)


def _broken_block_file(folder):
    _pictures_and_blocks(folder)
    path = os.path.join(folder, programs.BLOCK_FILE)
    with open(path, "rb") as f:
        text = f.read()
    with open(path, "wb") as f:
        f.write(text.replace(b"#beginglsl vertexshader", b"#beginglsl vertexshadr", 1))


def _missing_block_file(folder):
    _pictures_and_blocks(folder)
    os.remove(os.path.join(folder, programs.BLOCK_FILE))


def _geometry_block(folder):
    """A sound block file with a geometry shader block too: WebGL 2 has no
    geometry shaders."""
    _pictures_and_blocks(folder)
    with open(os.path.join(folder, programs.BLOCK_FILE), "ab") as f:
        f.write(b"\n#beginglsl geometryshader SquareGeometry\n#version 330 core\n"
                b"layout (triangles) in;\nlayout (triangle_strip, max_vertices = 3) out;\n"
                b"void main() {}\n#endglsl\n")


# name, block file cases only, fill(folder)
CASES = [
    ("pictures", False, _pictures_and_blocks),
    ("missing_picture", False, _missing_picture),
    ("broken_picture", False, _broken_picture),
    ("broken_block_file", True, _broken_block_file),
    ("missing_block_file", True, _missing_block_file),
    ("geometry_block", True, _geometry_block),
]
# The cases in which the page must say and show what the desktop does.
SAME_AS_DESKTOP = ("missing_picture", "broken_picture", "broken_block_file",
                   "missing_block_file")


def programs_of(case):
    """The programs whose pages a case has."""
    block_file_only = {name: only for name, only, _ in CASES}[case]
    return [p for p in programs.PROGRAMS if p.reads_block_file or not block_file_only]


def data_dir(pages_dir, case):
    return os.path.join(pages_dir, case + "-data")


def page_dir(pages_dir, case):
    return os.path.join(pages_dir, case)
