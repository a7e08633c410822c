#pragma once

// The OpenGL error reporter that start-up, the scene and the frame loop
// share. It needs a current context.

// Prints every queued OpenGL error as "OpenGL ERROR: <name>.", one line
// each, on standard output; true if there was any.
bool ReportGlErrors();

// The same for the codes nextError() gives until it gives 0 (GL_NO_ERROR).
// ReportGlErrors reads glGetError through it; a test can hand it codes that
// no driver here can be made to queue.
bool ReportGlErrorsFrom(unsigned int (*nextError)());
