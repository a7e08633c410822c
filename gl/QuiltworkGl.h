#pragma once

// The OpenGL that the shared code is written against; the build picks one
// (the CMake target quiltwork_gl):
// - on the desktop, OpenGL 3.3 through the entry points that GLEW loads;
// - in the browser, WebGL 2 through Emscripten, with the few calls that
//   WebGL 2 answers differently routed to the browser's GL layer
//   (webgl/WebGlCalls.h).
#ifdef QUILTWORK_WEBGL
#include "WebGlCalls.h"
#else
#include <GL/glew.h>
#endif
