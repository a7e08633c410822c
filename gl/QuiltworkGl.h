#pragma once

// The OpenGL that the shared code is written against; the build picks one
// (the CMake target quiltwork_gl):
// - on the desktop, OpenGL 3.3 through the entry points that GLEW loads;
// - in the browser, WebGL 2 through Emscripten (webgl/WebGl.h).
//
// The calls in which WebGL 2 differs from a desktop driver (it answers them
// differently, or lacks them) are made through qwgl::, so that the
// difference shows where they are called: CreateShader, ShaderSource,
// CompileShader, TexImage2D, GenerateMipmap, DrawElements, BufferData,
// DrawElementsBaseVertex and GetError. On the desktop each is GLEW's call
// and nothing more; webgl/WebGl.h says what each does in the browser.
#ifdef QUILTWORK_WEBGL
#include "WebGl.h"
#else
#include <GL/glew.h>

namespace qwgl {

inline GLuint CreateShader(GLenum kind)
{
    return glCreateShader(kind);
}

inline void ShaderSource(
    GLuint shader, GLsizei count, const GLchar* const* strings, const GLint* lengths)
{
    glShaderSource(shader, count, strings, lengths);
}

inline void CompileShader(GLuint shader)
{
    glCompileShader(shader);
}

inline void TexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
    GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels)
{
    glTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
}

inline void GenerateMipmap(GLenum target)
{
    glGenerateMipmap(target);
}

inline void DrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    glDrawElements(mode, count, type, indices);
}

inline void BufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage)
{
    glBufferData(target, size, data, usage);
}

inline void DrawElementsBaseVertex(
    GLenum mode, GLsizei count, GLenum type, const void* indices, GLint baseVertex)
{
    glDrawElementsBaseVertex(mode, count, type, indices, baseVertex);
}

inline GLenum GetError()
{
    return glGetError();
}

} // namespace qwgl
#endif
