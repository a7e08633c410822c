/*
 * Passes the draw unchanged to OpenGL's own base-vertex call.
 */
#include "BaseVertexDraw.h"

void DrawElementsBaseVertex(
    GLenum mode, GLsizei count, GLenum type, const void* indices, GLint baseVertex)
{
    glDrawElementsBaseVertex(mode, count, type, indices, baseVertex);
}
