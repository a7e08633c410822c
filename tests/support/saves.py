"""The ways editors save a file, as the program's folder sees them, and the
files the reload tests save: another picture for square 2 and the block
file with its colours swapped or broken."""

import os
import time

import harness
import scene

# Square 2's picture and another one for it, of another size.
WOOD = 2
WOOD_FILE = scene.SQUARES[WOOD][0]
WOOD_PICTURE = scene.block_picture(*scene.SQUARES[WOOD][3], scene.SQUARES[WOOD][4])
NEW_WOOD_COLOURS = [(200, 100, 20), (20, 200, 100), (100, 20, 200), (200, 200, 200)]
NEW_WOOD_PICTURE = scene.block_picture(22, 14, NEW_WOOD_COLOURS)

# What each square shows (the colours of its four blocks) with the test
# pictures, and with the new picture in square 2.
ORIGINAL = [square[4] for square in scene.SQUARES]
NEW_WOOD = ORIGINAL[:WOOD] + [NEW_WOOD_COLOURS] + ORIGINAL[WOOD + 1:]


def shipped_block_file():
    with open(os.path.join(harness.DATA_DIR, harness.BLOCK_FILE), "rb") as f:
        return f.read()


def edited_block_file(old, new):
    """The shipped block file with one text of its fragment shader replaced."""
    text = shipped_block_file()
    assert old in text, old
    return text.replace(old, new)


SAMPLE = b"FragColor = texture(theTextureMap, theTexCoord) * vec4(theColor, 1.0);"


def swapped_block_file():
    """Red and blue swapped: every square shows whether the new shaders are in use."""
    return edited_block_file(SAMPLE, SAMPLE.replace(b")", b").bgra", 1))


def broken_block_file():
    return edited_block_file(SAMPLE, b"FragColor = undeclaredColour;")


def swapped(colour):
    return colour[2], colour[1], colour[0]


def write_in_place(path, data):
    with open(path, "wb") as f:  # truncates, writes, closes
        f.write(data)


def rename_over(path, data):
    temporary = path + ".saving"
    write_in_place(temporary, data)
    os.replace(temporary, path)


def delete_and_create(path, data):
    os.remove(path)
    write_in_place(path, data)


def several_writes(path, data):
    # Pauses longer than the watcher's settle time: a writer that still has
    # the file open is waited for.
    with open(path, "wb") as f:
        for start in range(0, len(data), len(data) // 3 + 1):
            f.write(data[start:start + len(data) // 3 + 1])
            f.flush()
            time.sleep(0.1)


def paused_writer(path, data):
    # Holds the file open, half written, for longer than any settle time,
    # as a slow program or a paste in two parts does: it is read once,
    # after the close.
    with open(path, "wb") as f:
        f.write(data[:len(data) // 2])
        f.flush()
        time.sleep(PAUSED_WRITER_SECONDS)
        f.write(data[len(data) // 2:])


PAUSED_WRITER_SECONDS = 3
