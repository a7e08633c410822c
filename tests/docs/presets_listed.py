"""docs/testing.md shows `cmake --list-presets=all` as it prints on Linux.

Usage: presets_listed.py CMAKE SOURCE_DIR

Compares the indented block after "$ cmake --list-presets=all" in
docs/testing.md with what cmake prints for the source tree (without
VCPKG_ROOT, as the docs say), and prints both where they differ.
"""

import difflib
import os
import subprocess
import sys

COMMAND = "    $ cmake --list-presets=all"


def listed_in_docs(path):
    lines = open(path, encoding="utf-8").read().split("\n")
    if COMMAND not in lines:
        sys.exit("%s has no line %r" % (path, COMMAND.strip()))
    block = []
    for line in lines[lines.index(COMMAND) + 1:]:
        if line and not line.startswith("    "):
            break
        block.append(line[4:])
    return "\n".join(block).strip("\n")


def main():
    cmake, source = sys.argv[1:3]
    env = dict(os.environ)
    env.pop("VCPKG_ROOT", None)
    printed = subprocess.run([cmake, "--list-presets=all"], cwd=source, env=env, check=True,
                             capture_output=True, text=True).stdout.strip("\n")
    docs = os.path.join(source, "docs", "testing.md")
    shown = listed_in_docs(docs)
    if shown != printed:
        sys.stdout.writelines(difflib.unified_diff(
            shown.splitlines(True), printed.splitlines(True), docs, "cmake --list-presets=all"))
        sys.exit("\n%s: the presets shown differ from what cmake prints" % docs)


if __name__ == "__main__":
    main()
