"""Packs a program's WebAssembly (with the files embedded in it) for its
page: gzip, then base64, the one text form that every browser reads back
natively (web/unpack_wasm.js). The pictures in it compress to less than
half, so the page is smaller than with the plain base64 of the binary.

Usage: pack_wasm.py PROGRAM.wasm OUT.b64
"""

import base64
import gzip
import sys


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: pack_wasm.py PROGRAM.wasm OUT.b64")
    with open(sys.argv[1], "rb") as f:
        binary = f.read()
    # No time stamp in the gzip header: the same binary gives the same page.
    packed = base64.b64encode(gzip.compress(binary, compresslevel=9, mtime=0))
    with open(sys.argv[2], "wb") as f:
        f.write(packed)


if __name__ == "__main__":
    main()
