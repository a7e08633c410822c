#pragma once

#include <GLES3/gl3.h>

// The browser's counterpart of app/Demo.h: the same start-up, callbacks and
// scene on a page's canvas, with the page's own way of waiting for events.

// Builds the scene's shader program in the current context; returns its
// name or 0. Called at start-up and again when a lost context comes back.
using BuildProgramFn = GLuint (*)();

// Sets the program up on the page's canvas and draws its first frame; from
// then on the page draws a frame after each event, until Escape ends the
// program. Returns -1 when no WebGL 2 context can be had, 0 otherwise; the
// page shows the exit status when the program ends.
int RunWebDemo(const char* title, BuildProgramFn buildProgram);
