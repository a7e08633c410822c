#pragma once

#include "QuiltworkGl.h"

// How much of a block file must load for its blocks to be built.
enum class BlockFileLoad {
    BlocksRead, // whatever was read before an error: a start-up, as ever
    WholeFile, // nothing unless the whole file loaded: a save that does not load is refused
};

// The program of a block file, built as a new run builds it: the shader
// list is emptied first, so that the blocks of an earlier reading do not
// count again, and ProgramList then holds the new program alone, as after
// a start-up. What quiltwork does at start-up and after each save of its
// block file, on the desktop and in the browser. Returns the program's
// name, or 0 after a failure that GlShaderMgr has reported; ProgramList is
// left as it was then.
GLuint BuildBlockFileProgram(const char* fileName, BlockFileLoad load = BlockFileLoad::BlocksRead);
