// The scene's base-vertex draw in WebGL 2, which has no glDrawElementsBaseVertex:
// every array of the bound vertex array is pointed baseVertex vertices
// further into its buffer for the draw, then pointed back.
#include "BaseVertexDraw.h"

#include <cstdint>

namespace {

// What OpenGL holds for one enabled attribute, read before the draw so that PointArray can set it
// again afterwards.
struct AttribArray {
    GLuint index;
    GLint buffer, size, type, normalized, integer, stride;
    void* offset;
};

GLint AttribParameter(GLuint index, GLenum name)
{
    GLint value = 0;
    glGetVertexAttribiv(index, name, &value);
    return value;
}

GLsizei TypeSize(GLenum type)
{
    switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE: return 1;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
    case GL_HALF_FLOAT: return 2;
    default: return 4;
    }
}

// Points one attribute shift bytes past its saved offset; a shift of 0 restores it.
void PointArray(const AttribArray& array, intptr_t shift)
{
    // The pointer calls below take their buffer from the GL_ARRAY_BUFFER binding, so each array's
    // own buffer is bound first.
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(array.buffer));
    void* offset = reinterpret_cast<void*>(reinterpret_cast<intptr_t>(array.offset) + shift);
    // Integer attributes need their own call: the other would hand the shader floats.
    if (array.integer) {
        glVertexAttribIPointer(array.index, array.size, array.type, array.stride, offset);
    } else {
        glVertexAttribPointer(array.index, array.size, array.type,
            static_cast<GLboolean>(array.normalized), array.stride, offset);
    }
}

} // namespace

void DrawElementsBaseVertex(
    GLenum mode, GLsizei count, GLenum type, const void* indices, GLint baseVertex)
{
    // PointArray changes this binding, so it is kept here and put back at the end.
    GLint arrayBuffer = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    GLint attribCount = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attribCount);

    AttribArray arrays[32];
    int arrayCount = 0;
    for (GLuint i = 0; i < static_cast<GLuint>(attribCount) && arrayCount < 32; ++i) {
        if (!AttribParameter(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED)) {
            continue;
        }
        AttribArray& array = arrays[arrayCount++];
        array.index = i;
        array.buffer = AttribParameter(i, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING);
        array.size = AttribParameter(i, GL_VERTEX_ATTRIB_ARRAY_SIZE);
        array.type = AttribParameter(i, GL_VERTEX_ATTRIB_ARRAY_TYPE);
        array.normalized = AttribParameter(i, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED);
        array.integer = AttribParameter(i, GL_VERTEX_ATTRIB_ARRAY_INTEGER);
        array.stride = AttribParameter(i, GL_VERTEX_ATTRIB_ARRAY_STRIDE);
        glGetVertexAttribPointerv(i, GL_VERTEX_ATTRIB_ARRAY_POINTER, &array.offset);
    }

    for (int a = 0; a < arrayCount; ++a) {
        const AttribArray& array = arrays[a];
        // A stride of 0 means tightly packed, so the real step is worked out: 3 floats give 12
        // bytes, and with baseVertex 4 the array moves 48 bytes.
        const GLsizei stride = array.stride != 0
            ? array.stride
            : array.size * TypeSize(static_cast<GLenum>(array.type));
        PointArray(array, intptr_t(baseVertex) * stride);
    }
    WebDrawElements(mode, count, type, indices);
    // The saved stride is passed on as it was, 0 included, so these arrays end up as the caller
    // left them.
    for (int a = 0; a < arrayCount; ++a) {
        PointArray(arrays[a], 0);
    }
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
}
