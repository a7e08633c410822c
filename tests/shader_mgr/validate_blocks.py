#!/usr/bin/env python3
"""Checks every block of a GLSL block file with glslangValidator.

usage: validate_blocks.py EXTRACT_BLOCKS GLSLANG_VALIDATOR BLOCK_FILE [--expect-invalid]

The blocks are cut out by extract_blocks, that is by the shader manager's own
loader, so what is checked is exactly what the program hands to the driver.
Each block is validated for its stage, then all of them are linked together.
A code block fails: the program cannot compile one.

Exit status: 0 when every block is valid and they link, 1 when the validator
(or the loader) refused the file, 2 when something else went wrong. With
--expect-invalid, 0 and 1 swap: the file is meant to be refused.
"""
import os
import subprocess
import sys
import tempfile

STAGES = {".vert": "vert", ".frag": "frag", ".geom": "geom"}


def run(command):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True, timeout=60)
    return result.returncode, result.stdout


def validate(extract, validator, block_file):
    """Returns 0 (valid), 1 (refused) or 2 (could not check)."""
    with tempfile.TemporaryDirectory() as scratch:
        status, output = run([extract, block_file, scratch])
        if status != 0:
            print(output, end="")
            return 1 if status == 1 else 2
        paths = output.split()
        refused = False
        for path in paths:
            stage = STAGES.get(os.path.splitext(path)[1])
            if stage is None:
                print(f"{path}: a code block cannot be compiled on its own")
                refused = True
                continue
            status, log = run([validator, "-S", stage, path])
            print(f"{stage}: {'valid' if status == 0 else 'REFUSED'}")
            if status != 0:
                print(log, end="")
                if status not in (1, 2):
                    return 2
                refused = True
        if refused:
            return 1
        if len(paths) > 1:
            status, log = run([validator, "-l"] + paths)
            print(f"link: {'valid' if status == 0 else 'REFUSED'}")
            if status != 0:
                print(log, end="")
                return 1
        return 0


def main():
    args = sys.argv[1:]
    expect_invalid = "--expect-invalid" in args
    if expect_invalid:
        args.remove("--expect-invalid")
    if len(args) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    status = validate(*args)
    if expect_invalid and status != 2:
        return 1 - status
    return status


if __name__ == "__main__":
    sys.exit(main())
