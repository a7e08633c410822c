#pragma once

// The OpenGL of the browser build, which QuiltworkGl.h includes there in
// place of GLEW's header. In the browser there is no GLEW and no entry
// point to load: Emscripten's OpenGL ES 3.0 header declares the WebGL 2
// calls.
//
// Two kinds of difference are made up here, and nowhere in the shared code:
// - names that OpenGL 3.3 has and OpenGL ES 3.0 lacks, given their desktop
//   values so that the shared tables and messages stay as they are;
// - calls that WebGL 2 answers differently from a desktop driver, or lacks
//   (glDrawElementsBaseVertex), routed to the web layer's versions
//   (WebGl.h), the way GLEW itself routes every call through a pointer of
//   its own.

#include <GLES3/gl3.h>

#define GL_STACK_OVERFLOW 0x0503
#define GL_STACK_UNDERFLOW 0x0504
#define GL_GEOMETRY_SHADER 0x8DD9

#include "WebGl.h"

#define glCreateShader WebCreateShader
#define glShaderSource WebShaderSource
#define glCompileShader WebCompileShader
#define glTexImage2D WebTexImage2D
#define glGenerateMipmap WebGenerateMipmap
#define glDrawElements WebDrawElements
#define glBufferData WebBufferData
#define glDrawElementsBaseVertex WebDrawElementsBaseVertex
#define glGetError WebGetError
