#pragma once

#include "Demo.h"

// The desktop's frame loop: it waits for window-system events and draws a
// frame only after one that asks for it. The two programs differ in the
// title and in how the scene's shader program is built.

// Runs a whole program: start-up, frame loop, shut-down. Returns the exit
// status: 0 after the loop, -1 when no usable window can be made. While it
// runs, a saved picture is shown again, and so are the shaders when
// blockFile (the file buildProgram reads them from, or null) is saved:
// buildProgram is then called again.
int RunDemo(const char* title, BuildProgramFn buildProgram, const char* blockFile);
