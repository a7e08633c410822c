"""check_bmp_corpus against a small corpus made here, whose expected
digests come from Python's hashlib: the tool and the table agree on what a
buffer and its SHA-256 are.

Usage: test_check_bmp_corpus.py CHECK_BMP_CORPUS [unittest arguments]
"""

import hashlib
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "support"), os.path.join(HERE, "..", "..", "testing")]
from bmpfile import bmp  # noqa: E402

TOOL = sys.argv.pop(1)


def colour(x, y):
    return (10 * x + 1, 20 * y + 2, 30)


def buffer_of(width, height):
    """The reader's buffer: RGB rows, bottom row first, padded to 4 bytes."""
    pad = b"\0" * (-3 * width % 4)
    return b"".join(b"".join(bytes(colour(x, y)) for x in range(width)) + pad
                    for y in range(height))


# file, its bytes (None: no such file), code, rows, cols, digest
CORPUS = [
    ("even.bmp", bmp(4, 2, colour), 0, 2, 4, hashlib.sha256(buffer_of(4, 2)).hexdigest()),
    ("padded.bmp", bmp(5, 3, colour), 0, 3, 5, hashlib.sha256(buffer_of(5, 3)).hexdigest()),
    ("eight_bits.bmp", bmp(2, 2, colour, bits=8), 2, 0, 0, ""),
    ("missing.bmp", None, 1, 0, 0, ""),
]


class CheckBmpCorpus(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.folder = scratch.name
        for name, data, *_ in CORPUS:
            if data is not None:
                with open(os.path.join(self.folder, name), "wb") as f:
                    f.write(data)

    def check(self, rows):
        with open(os.path.join(self.folder, "expected.tsv"), "w") as table:
            table.write("file\tcode\trows\tcols\tsha256_of_buffer\n")
            for name, _, *fields in rows:
                table.write("\t".join(str(field) for field in [name, *fields]) + "\n")
        return subprocess.run([TOOL, self.folder], capture_output=True, text=True, timeout=60)

    def test_every_file_matches_its_row(self):
        run = self.check(CORPUS)
        self.assertEqual(run.stdout, "4 of 4 files match\n")
        self.assertEqual(run.returncode, 0)

    def test_a_wrong_digest_is_a_mismatch(self):
        name, data, code, rows, cols, digest = CORPUS[1]
        wrong = CORPUS[:1] + [(name, data, code, rows, cols, "0" * 64)] + CORPUS[2:]
        run = self.check(wrong)
        self.assertEqual(run.stdout,
                         "MISMATCH padded.bmp: expected 0\t3\t5\t%s, got 0\t3\t5\t%s\n"
                         "3 of 4 files match\n" % ("0" * 64, digest))
        self.assertEqual(run.returncode, 1)


if __name__ == "__main__":
    unittest.main()
