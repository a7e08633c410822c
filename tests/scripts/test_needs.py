"""scripts/needs.sh: a script installs only what it lacks, and without apt
says what is missing and stops.

Usage: test_needs.py SOURCE_DIR [unittest arguments]

Each case runs `needs` in bash with a PATH made for it: a folder of links
to the few commands the case has. install-deps.sh is a stand-in beside a
copy of needs.sh that writes down the set it was asked for.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.abspath(sys.argv.pop(1)) if __name__ == "__main__" else ""
BASICS = ["bash", "dirname", "basename", "cat"]


class Needs(unittest.TestCase):
    def run_needs(self, have, what, with_apt):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        tools = os.path.join(folder, "bin")
        scripts = os.path.join(folder, "scripts")
        os.makedirs(tools)
        os.makedirs(scripts)
        for name in BASICS + have:
            os.symlink(shutil.which(name), os.path.join(tools, name))
        if with_apt:
            os.symlink(shutil.which("true"), os.path.join(tools, "apt-get"))
        shutil.copy(os.path.join(SOURCE, "scripts", "needs.sh"), scripts)
        asked = os.path.join(folder, "asked")
        with open(os.path.join(scripts, "install-deps.sh"), "w") as f:
            f.write('#!/bin/bash\necho "$@" >>%s\n' % asked)
        os.chmod(os.path.join(scripts, "install-deps.sh"), 0o755)
        script = os.path.join(folder, "make-it.sh")
        with open(script, "w") as f:
            f.write('set -eu\nsource "%s/needs.sh"\nneeds web %s\necho built\n'
                    % (scripts, " ".join(what)))
        run = subprocess.run([shutil.which("bash"), script], env={"PATH": tools},
                             capture_output=True, text=True, timeout=30)
        installed = ""
        if os.path.exists(asked):
            with open(asked) as f:
                installed = f.read()
        return run.returncode, run.stdout, run.stderr, installed

    def test_each_case(self):
        sh = "/bin/sh"
        # name, commands there, what is needed, apt-get there,
        # (status, stdout, stderr, sets installed)
        cases = [
            ("all there, with apt", ["cmake"], ["cmake", sh], True, (0, "built\n", "", "")),
            ("all there, no apt", ["cmake"], ["cmake", sh], False, (0, "built\n", "", "")),
            ("one missing, with apt", [], ["cmake", "bash"], True, (0, "built\n", "", "web\n")),
            ("missing, no apt", [], ["cmake", "bash", "/no/such/file", "pkg-config:glfw3"], False,
             (1, "", "make-it.sh needs what is not here: cmake /no/such/file glfw3 (pkg-config)."
                     " Install them and run make-it.sh again.\n", "")),
        ]
        for name, have, what, with_apt, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.run_needs(have, what, with_apt), expected)


if __name__ == "__main__":
    unittest.main()
