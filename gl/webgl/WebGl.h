#pragma once

#include <GLES3/gl3.h>

// The calls the browser build routes to the web layer (WebGlCalls.h),
// because WebGL 2 would answer them differently from the desktop's OpenGL.

// glCreateShader, but 0 for a kind that WebGL 2 does not have (geometry
// shaders), as OpenGL answers: Emscripten hands out a name for no shader.
GLuint WebCreateShader(GLenum kind);

// Hands WebGL 2 the source as GLSL ES 3.00 (EsslSource.h). Like
// WebCompileShader, reports a name that is no shader as an OpenGL error,
// as a desktop driver does; WebGL would throw a script exception instead.
void WebShaderSource(
    GLuint shader, GLsizei count, const GLchar* const* strings, const GLint* lengths);
void WebCompileShader(GLuint shader);

// glTexImage2D, noting which textures got an empty level 0.
void WebTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
    GLint border, GLenum format, GLenum type, const void* pixels);

// glGenerateMipmap, except for a texture whose level 0 is empty (a picture
// that could not be read): a desktop driver makes nothing of it silently,
// WebGL 2 raises GL_INVALID_OPERATION.
void WebGenerateMipmap(GLenum target);

// glDrawElements. With no program in use, a desktop compatibility context
// draws with its fixed-function pipeline (the squares in the current
// colour, white) where WebGL 2 raises GL_INVALID_OPERATION; the draw then
// goes through a program that does what that pipeline does here.
void WebDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices);

// glBufferData, keeping a copy of what an element buffer is given, from
// which WebDrawElementsBaseVertex makes its offset indices.
void WebBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage);

// glDrawElementsBaseVertex, which WebGL 2 lacks. The bound element buffer
// gets a copy of the indices with baseVertex added, once, behind what it
// was given; each draw after that is a plain glDrawElements of the copy,
// with no state to change.
void WebDrawElementsBaseVertex(
    GLenum mode, GLsizei count, GLenum type, const void* indices, GLint baseVertex);

// Whether the browser has WebGL at all. Without it, Emscripten's context
// creation stops the script with a ReferenceError (it names
// WebGLRenderingContext) instead of failing. (These three are script, in
// webgl_library.js.)
extern "C" bool WebHasWebGl();

// Makes glGetError answer as a desktop driver does: the first error since
// the last call, the later ones dropped. Emscripten's hands out WebGL's own
// error before one that it recorded itself, even an earlier one.
extern "C" void WebKeepFirstGlError();
extern "C" GLenum WebGetError();

// Forgets the objects made above, after the context was lost: a restored
// context has none of the old ones.
void WebForgetContextObjects();
