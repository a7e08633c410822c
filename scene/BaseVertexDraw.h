#pragma once

#include "QuiltworkGl.h"

// The scene's one draw that offsets its indices by a base vertex. OpenGL 3.3
// has it built in (BaseVertexDraw.cpp); WebGL 2 does not, and the browser
// build links one of its own (BaseVertexDrawWebGl.cpp).
void DrawElementsBaseVertex(
    GLenum mode, GLsizei count, GLenum type, const void* indices, GLint baseVertex);
