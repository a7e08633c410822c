#!/usr/bin/env python3
"""Checks every block of a GLSL block file with glslangValidator.

usage: validate_blocks.py EXTRACT_BLOCKS GLSLANG_VALIDATOR BLOCK_FILE [--typo OLD NEW]

The blocks are cut out by extract_blocks, that is by the shader manager's own
loader, so what is checked is exactly what the program hands to the driver.
Each block is validated for its stage, then all of them are linked together.
A code block fails: the program cannot compile one.

Exit status: 0 when every block is valid and they link, 1 when the validator
(or the loader) refused the file, 2 when something else went wrong.

With --typo, the first OLD in the file is replaced by NEW and the copy must
be refused (0 and 1 swap), so that the check is known not to pass vacuously.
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


def validate_with_typo(extract, validator, block_file, old, new):
    """Like validate, on a copy of block_file with one typo put in."""
    with open(block_file, "rb") as f:
        text = f.read()
    if old.encode() not in text:
        print(f"{block_file} has no {old!r} to replace")
        return 2
    with tempfile.TemporaryDirectory() as scratch:
        copy = os.path.join(scratch, os.path.basename(block_file))
        with open(copy, "wb") as f:
            f.write(text.replace(old.encode(), new.encode(), 1))
        return validate(extract, validator, copy)


def main():
    args = sys.argv[1:]
    if len(args) == 6 and args[3] == "--typo":
        status = validate_with_typo(*args[:3], *args[4:])
        return status if status == 2 else 1 - status
    if len(args) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    return validate(*args)


if __name__ == "__main__":
    sys.exit(main())
