#!/usr/bin/env python3
"""Writes the fuzzer's seed corpus: a few tiny BMP files, sound and broken.

    python3 make_seeds.py corpus
"""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "support"))
from bmpfile import bmp  # noqa: E402


def seed(width, height, cut=None, **header):
    """A picture of a few shades, cut after cut bytes when given."""
    data = bmp(width, height,
               lambda x, y: tuple((y * 40 + x * 9 + k * 70) & 0xFF for k in (2, 1, 0)), **header)
    return data if cut is None else data[:cut]


SEEDS = {
    "plain_3x2.bmp": seed(3, 2),
    "one_pixel.bmp": seed(1, 1),
    "width_5.bmp": seed(5, 3),
    "core_header.bmp": seed(2, 2, header_size=12),
    "header_124.bmp": seed(4, 2, header_size=124),
    "colour_table_gap.bmp": seed(2, 2, gap=16),
    "offset_zero.bmp": seed(3, 1, offset=0),
    "cut_in_rows.bmp": seed(4, 4, cut=70),
    "eight_bits.bmp": seed(3, 2, bits=8),
    "rle.bmp": seed(3, 2, compression=1),
}

if __name__ == "__main__":
    folder = Path(sys.argv[1] if len(sys.argv) > 1 else "corpus")
    folder.mkdir(exist_ok=True)
    for name, data in SEEDS.items():
        (folder / name).write_bytes(data)
