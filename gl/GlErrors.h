#pragma once

// The OpenGL error reporter that start-up, the scene and the frame loop
// share, beside the GL seam whose qwgl::GetError it reads (in the browser,
// WebGL's errors made to answer as a desktop driver's). It needs a current
// context.

// Prints every queued OpenGL error as "OpenGL ERROR: <name>.", one line
// each, on standard output; true if there was any.
bool ReportGlErrors();

// The same for the codes nextError() gives until it gives 0 (GL_NO_ERROR).
// ReportGlErrors reads qwgl::GetError through it; a test can hand it codes that
// no driver here can be made to queue.
bool ReportGlErrorsFrom(unsigned int (*nextError)());
