#pragma once

#include "QuiltworkGl.h"

// The program of a block file, built as a new run builds it: the shader
// list is emptied first, so that the blocks of an earlier reading do not
// count again. What quiltwork does at start-up and after each save of its
// block file, on the desktop and in the browser. Returns the program's
// name, or 0 after a failure that GlShaderMgr has reported.
GLuint BuildBlockFileProgram(const char* fileName);
