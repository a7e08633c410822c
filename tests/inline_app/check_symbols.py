#!/usr/bin/env python3
"""Checks the demangled symbol table of a binary: every --present word must
name at least one symbol, no --absent word may name any."""
import argparse
import subprocess
import sys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("nm")
    parser.add_argument("binary")
    parser.add_argument("--present", action="append", default=[])
    parser.add_argument("--absent", action="append", default=[])
    args = parser.parse_args()

    symbols = subprocess.run([args.nm, "-C", args.binary], check=True,
                             capture_output=True, text=True).stdout.splitlines()
    failed = False
    for word in args.present:
        if not any(word in line for line in symbols):
            print(f"{args.binary}: no symbol with {word!r}: is the table stripped?")
            failed = True
    for word in args.absent:
        for line in symbols:
            if word in line:
                print(f"{args.binary}: unexpected symbol: {line}")
                failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
