"""What the web ZIP of a build tree holds, read from the ZIP itself: both
pages, the licence and a README.txt for the people who open the pages, which
quotes the pages' own texts.

Usage: test_web_zip.py BUILD_DIR [unittest arguments]
"""

import glob
import os
import re
import sys
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
PAGE_TEMPLATE = os.path.join(HERE, "..", "..", "web", "page.html")
BUILD_DIR = None


class WebZip(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        (path,) = glob.glob(os.path.join(BUILD_DIR, "Quiltwork-*-web.zip"))
        cls.folder = os.path.basename(path)[:-len(".zip")]
        with zipfile.ZipFile(path) as archive:
            cls.names = [name for name in archive.namelist() if not name.endswith("/")]
            cls.files = {name.partition("/")[2]: archive.read(name) for name in cls.names}

    def test_one_folder_with_both_pages_the_readme_and_the_licence(self):
        self.assertRegex(self.folder, r"^Quiltwork-\d+\.\d+(\.\d+)*-web$")
        self.assertEqual(sorted(self.names), sorted(
            self.folder + "/" + name
            for name in ["quiltwork.html", "quiltwork_inline.html", "README.txt", "LICENSE"]))

    def test_readme_for_users_quotes_the_pages_texts(self):
        text = self.files["README.txt"].decode("ascii")
        self.assertIn("Version " + self.folder.split("-")[1], text)
        self.assertNotIn("@", text)  # every variable was filled in
        self.assertNotIn("://", text)  # no address to go stale
        # The README names only what the ZIP holds, no script of the repository.
        self.assertNotRegex(text, r"scripts/|\.sh\b|\.md\b")
        with open(PAGE_TEMPLATE) as f:
            button = re.search(r'id="file-button">([^<]+)<', f.read()).group(1).strip()
        # The pages' messages as the page tests see them, wherever the
        # README's lines break them.
        flowing = " ".join(text.split())
        for quoted in [button, "Quiltwork has ended with exit status 0.",
                       "Failed to create GLFW window!", "Reloaded WoodGrain.bmp.",
                       "quiltwork.html", "quiltwork_inline.html", "Brindlewick.glsl",
                       "RedLeavesTexture.bmp", "LightningTexture.bmp", "WoodGrain.bmp",
                       "IvyTexture.bmp"]:
            self.assertIn(quoted, flowing)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: %s BUILD_DIR [unittest arguments]" % sys.argv[0])
    BUILD_DIR = sys.argv[1]
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
