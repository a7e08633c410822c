#pragma once

#include "Demo.h"

// The browser's loop: the start-up, callbacks and frame of demo/ on a
// page's canvas, with the page's own way of waiting for events. The
// program's buildProgram is called at start-up and again when a lost
// context comes back.

// Sets the program up on the page's canvas and draws its first frame; from
// then on the page draws a frame after each event, until Escape ends the
// program. Returns -1 when no WebGL 2 context can be had, 0 otherwise; the
// page shows the exit status when the program ends.
int RunWebDemo(const char* title, BuildProgramFn buildProgram);
