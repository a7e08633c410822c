#pragma once

#include <GLES3/gl3.h>

// The browser's side of the GL seam (QuiltworkGl.h): WebGL 2 through
// Emscripten, and the calls in qwgl:: that WebGL 2 would answer differently
// from the desktop's OpenGL, or lacks, made to answer as a desktop driver
// does.

// Names that OpenGL 3.3 has and OpenGL ES 3.0 lacks, given their desktop
// values so that the shared tables and messages stay as they are.
#define GL_STACK_OVERFLOW 0x0503
#define GL_STACK_UNDERFLOW 0x0504
#define GL_GEOMETRY_SHADER 0x8DD9

namespace qwgl {

// glCreateShader, but 0 for a kind that WebGL 2 does not have (geometry
// shaders), as OpenGL answers: Emscripten hands out a name for no shader.
GLuint CreateShader(GLenum kind);

// Hands WebGL 2 the source as GLSL ES 3.00 (EsslSource.h). Like
// CompileShader, reports a name that is no shader as an OpenGL error, as a
// desktop driver does; WebGL would throw a script exception instead.
void ShaderSource(GLuint shader, GLsizei count, const GLchar* const* strings, const GLint* lengths);
void CompileShader(GLuint shader);

// glTexImage2D, noting which textures got an empty level 0.
void TexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
    GLint border, GLenum format, GLenum type, const void* pixels);

// glGenerateMipmap, except for a texture whose level 0 is empty (a picture
// that could not be read): a desktop driver makes nothing of it silently,
// WebGL 2 raises GL_INVALID_OPERATION.
void GenerateMipmap(GLenum target);

// glDrawElements. With no program in use, a desktop compatibility context
// draws with its fixed-function pipeline (the squares in the current
// colour, white) where WebGL 2 raises GL_INVALID_OPERATION; the draw then
// goes through a program that does what that pipeline does here.
void DrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices);

// glBufferData, keeping a copy of what an element buffer is given, from
// which DrawElementsBaseVertex makes its offset indices.
void BufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage);

// glDrawElementsBaseVertex, which WebGL 2 lacks. The bound element buffer
// gets a copy of the indices with baseVertex added, once, behind what it
// was given; each draw after that is a plain glDrawElements of the copy,
// with no state to change.
void DrawElementsBaseVertex(
    GLenum mode, GLsizei count, GLenum type, const void* indices, GLint baseVertex);

// glGetError as a desktop driver answers: the first error since the last
// call, the later ones dropped (WebGetError).
GLenum GetError();

} // namespace qwgl

// Whether the browser has WebGL at all. Without it, Emscripten's context
// creation stops the script with a ReferenceError (it names
// WebGLRenderingContext) instead of failing. (These three are script, in
// webgl_library.js.)
extern "C" bool WebHasWebGl();

// Makes qwgl::GetError answer as a desktop driver does: the first error
// since the last call, the later ones dropped. Emscripten's hands out
// WebGL's own error before one that it recorded itself, even an earlier one.
extern "C" void WebKeepFirstGlError();
extern "C" GLenum WebGetError();

// Forgets the objects made above, after the context was lost: a restored
// context has none of the old ones.
void WebForgetContextObjects();
