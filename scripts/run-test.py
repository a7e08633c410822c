#!/usr/bin/env python3
"""Runs one test of a build tree as ctest runs it, with more arguments.

Usage: scripts/run-test.py [--tree DIR] [--config CONFIG] NAME [ARGUMENT...]

NAME is a test's name as `ctest -N` prints it; its command runs in its
working directory with its environment, the ARGUMENTs appended, and its
output straight on the terminal. ctest runs a Python test class whole; with
unittest's `-k PATTERN` one of its cases runs, with `-v` each is named. A
GoogleTest case takes GoogleTest's own flags (`--gtest_repeat=20`).
The tree is build/ unless --tree names another; --config picks a
configuration of a multi-config tree.
"""

import argparse
import json
import os
import subprocess
import sys


def main():
    parser = argparse.ArgumentParser(
        usage="scripts/run-test.py [--tree DIR] [--config CONFIG] NAME [ARGUMENT...]")
    parser.add_argument("--tree", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--config")
    parser.add_argument("name")
    parser.add_argument("arguments", nargs=argparse.REMAINDER)
    args = parser.parse_args()

    listing = ["ctest", "--show-only=json-v1"] + (["-C", args.config] if args.config else [])
    try:
        tests = json.loads(subprocess.run(listing, cwd=args.tree, check=True,
                                          capture_output=True, text=True).stdout)["tests"]
    except (OSError, subprocess.CalledProcessError) as error:
        sys.exit("run-test.py: no test list from ctest in %s (%s)" % (args.tree, error))
    test = next((t for t in tests if t["name"] == args.name), None)
    if test is None:
        near = [t["name"] for t in tests if args.name.lower() in t["name"].lower()]
        sys.exit("run-test.py: no test named %s in %s%s" % (
            args.name, args.tree, "; these contain it:\n  " + "\n  ".join(near) if near else ""))
    if "command" not in test:
        sys.exit("run-test.py: %s has no command in this configuration" % args.name)
    properties = {p["name"]: p["value"] for p in test.get("properties", [])}
    env = dict(os.environ)
    for entry in properties.get("ENVIRONMENT", []):
        key, _, value = entry.partition("=")
        env[key] = value
    cwd = properties.get("WORKING_DIRECTORY", args.tree)
    sys.exit(subprocess.run(test["command"] + args.arguments, cwd=cwd, env=env).returncode)


if __name__ == "__main__":
    main()
