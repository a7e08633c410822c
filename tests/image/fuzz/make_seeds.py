#!/usr/bin/env python3
"""Writes the fuzzer's seed corpus: a few tiny BMP files, sound and broken.

    python3 make_seeds.py corpus
"""
import struct
import sys
from pathlib import Path


def bmp(width, height, header_size=40, offset=None, bits=24, compression=0,
        gap=0, cut=None):
    """A BMP file with pixels right after the header (plus gap bytes)."""
    row_bytes = (3 * width + 3) & ~3
    rows = b"".join(
        bytes((r * 40 + c * 9 + k * 70) & 0xFF for c in range(width) for k in range(3))
        + b"\0" * (row_bytes - 3 * width)
        for r in range(height))
    info = struct.pack("<iiiHH", header_size, width, height, 1, bits)
    if header_size >= 40:
        info += struct.pack("<I", compression) + b"\0" * (header_size - 20)
    if offset is None:
        offset = 14 + len(info) + gap
    header = b"BM" + struct.pack("<IHHi", 14 + len(info) + gap + len(rows), 0, 0, offset)
    data = header + info + b"\xee" * gap + rows
    return data if cut is None else data[:cut]


SEEDS = {
    "plain_3x2.bmp": bmp(3, 2),
    "one_pixel.bmp": bmp(1, 1),
    "width_5.bmp": bmp(5, 3),
    "core_header.bmp": bmp(2, 2, header_size=12),
    "header_124.bmp": bmp(4, 2, header_size=124),
    "colour_table_gap.bmp": bmp(2, 2, gap=16),
    "offset_zero.bmp": bmp(3, 1, offset=0),
    "cut_in_rows.bmp": bmp(4, 4, cut=70),
    "eight_bits.bmp": bmp(3, 2, bits=8),
    "rle.bmp": bmp(3, 2, compression=1),
}

if __name__ == "__main__":
    folder = Path(sys.argv[1] if len(sys.argv) > 1 else "corpus")
    folder.mkdir(exist_ok=True)
    for name, data in SEEDS.items():
        (folder / name).write_bytes(data)
