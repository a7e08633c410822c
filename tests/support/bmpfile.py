"""Writes BMP files for the tests: sound ones, and broken ones on request."""

import struct


def bmp(width, height, colour_at, header_size=40, bits=24, compression=0, gap=0, offset=None):
    """A BMP file of uncompressed 24-bit rows, bottom row first as the
    format stores them; colour_at(x, y) gives (r, g, b) with y counted from
    the bottom. The rest makes broken or unusual files: header_size 12 is
    the old core header, more than 40 pads the info header with zeros;
    bits and compression are what the header claims (the rows stay 24-bit);
    gap bytes lie between the headers and the rows; offset replaces the
    pixel offset the header gives."""
    pad = b"\0" * (-3 * width % 4)
    rows = b"".join(
        b"".join(bytes(colour_at(x, y)[::-1]) for x in range(width)) + pad
        for y in range(height))
    if header_size == 12:
        info = struct.pack("<IHHHH", 12, width, height, 1, bits)
    else:
        info = struct.pack("<IiiHHIIiiII", header_size, width, height, 1, bits, compression,
                           len(rows), 2835, 2835, 0, 0)
        info += b"\0" * (header_size - len(info))
    if offset is None:
        offset = 14 + len(info) + gap
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + gap + len(rows), 0, 0, offset)
    return header + info + b"\xee" * gap + rows
