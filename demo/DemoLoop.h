#pragma once

#include "Demo.h"

// The seam between a program and the loop it is built with. Each program's
// main describes itself and calls RunDemo; the loop linked into the program
// defines it: the desktop's (desktop/DesktopLoop.cpp) or the page's
// (web/PageLoop.cpp). Each loop keeps the description (KeepProgram) before
// anything else, and the shared code reads it from there.

// Runs a whole program: start-up, frame loop, shut-down. Returns the exit
// status: 0 after the loop, -1 when no usable window can be made (a page
// returns 0 once it is running, and shows the status at its end). While it
// runs on the desktop, a saved picture is shown again, and so are the
// shaders when the block file is saved. A page takes dropped and chosen
// files the same way, and builds the shaders again when a lost context
// comes back.
int RunDemo(const DemoProgram& program);
