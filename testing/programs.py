"""The demo programs' table (programs.txt beside this file) and the data
files they read from their working directory."""

import os
import re
from collections import namedtuple

HERE = os.path.dirname(os.path.abspath(__file__))
TABLE = os.path.join(HERE, "programs.txt")
# The pictures, in the order of the squares: the list the scene includes.
PICTURE_LIST = os.path.join(HERE, "..", "data", "pictures.inc")
BLOCK_FILE = "Brindlewick.glsl"

# name: target and file name; title: the window's; reads_block_file: bool.
DemoProgram = namedtuple("DemoProgram", "name title reads_block_file")


def _read(path=TABLE):
    programs = []
    with open(path) as f:
        for line in f:
            fields = line.split()
            if not fields or fields[0].startswith("#"):
                continue
            name, title, block_file = fields
            if block_file not in ("yes", "no"):
                raise ValueError("%s: block_file must be yes or no: %r" % (path, line))
            programs.append(DemoProgram(name, title, block_file == "yes"))
    return tuple(programs)


PROGRAMS = _read()


def _read_pictures(path=PICTURE_LIST):
    with open(path) as f:
        return tuple(re.fullmatch(r'"([^"/]+)",', line.strip()).group(1)
                     for line in f if line.startswith('"'))


PICTURES = _read_pictures()


def by_name(name):
    """The table's row for a program, given its name or the path of its
    binary (a Windows build's .exe too)."""
    base = os.path.basename(name)
    if base.endswith(".exe"):
        base = base[:-len(".exe")]
    for program in PROGRAMS:
        if program.name == base:
            return program
    raise KeyError("%s is not in %s" % (name, TABLE))


def data_files(program):
    """The files the program reads from its working directory (a row or a
    name), block file first."""
    if isinstance(program, str):
        program = by_name(program)
    return ((BLOCK_FILE,) if program.reads_block_file else ()) + PICTURES
