#pragma once

// The OpenGL error reporter that start-up, the scene and the frame loop
// share. It needs a current context.

// Prints every queued OpenGL error as "OpenGL ERROR: <name>.", one line
// each, on standard output; true if there was any.
bool ReportGlErrors();
