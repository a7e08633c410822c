"""The check of a page's script (web/check_page_script.js) against scripts
that this machine's Emscripten links: a script file that calls what the
linked script does not define stops the build, one that takes its runtime
functions in through __deps passes. Each case links a small program with
a --js-library file of one function, as the pages link theirs.

Usage: test_page_script_check.py [unittest arguments]
"""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "..", "..", "web", "check_page_script.js")

PROGRAM = """extern void Planted(void);
int main(void) { Planted(); return 0; }
"""

LIBRARY = """mergeInto(LibraryManager.library, {
  Planted__deps: ["$stringToNewUTF8", "free"],
  Planted: function() {
    %s
  },
});
"""

# (case, the planted function's body, the name the check must report or
# None where it must pass)
CASES = [
    ("runtime function in __deps", "_free(stringToNewUTF8(document.title));", None),
    ("runtime function that no Emscripten has", "_free(allocateUTF16(document.title));",
     "allocateUTF16"),
    ("C function that is not exported", "_NotExported();", "_NotExported"),
    ("browser's own names", "new ResizeObserver(function() {}).observe(window);", None),
]


class PageScriptCheck(unittest.TestCase):

    def test_cases(self):
        env = dict(os.environ)
        if os.path.isdir("/usr/share/nodejs"):
            env["NODE_PATH"] = "/usr/share/nodejs"
        for case, body, name in CASES:
            with self.subTest(case), tempfile.TemporaryDirectory() as folder:
                program = os.path.join(folder, "program.c")
                library = os.path.join(folder, "planted.js")
                script = os.path.join(folder, "program.js")
                with open(program, "w") as f:
                    f.write(PROGRAM)
                with open(library, "w") as f:
                    f.write(LIBRARY % body)
                # Optimised, as the pages are built. The pages export malloc
                # and free through Emscripten's own libraries; here they are
                # named.
                subprocess.run(["emcc", "-O2", "-sENVIRONMENT=web",
                                "-sEXPORTED_FUNCTIONS=_main,_malloc,_free", program,
                                "--js-library", library, "-o", script],
                               check=True, env=env, timeout=120)
                result = subprocess.run(["node", CHECK, script, library], env=env,
                                        capture_output=True, text=True, timeout=60)
                self.assertNotIn("left out", result.stdout)
                if name is None:
                    self.assertEqual((result.returncode, result.stderr), (0, ""))
                else:
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(
                        result.stderr, "program.js: planted.js uses %s, which the linked script"
                        " does not define (a function this Emscripten lacks, or one missing"
                        " from the function's __deps)\n" % name)


if __name__ == "__main__":
    unittest.main(argv=sys.argv)
