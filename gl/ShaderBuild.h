#pragma once

// The types alone: the calls go through QuiltworkGl.h where ShaderBuild.cpp
// is compiled, and the browser's GL layer (webgl/WebGl.cpp) uses these too.
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <GL/glew.h>
#endif

#include <cstdio>

// What a program prints when a shader or a program does not build, and on
// which stream: each program words its messages in its own way. A failed
// compile or link prints its head, the driver's log, and a line end.
struct ShaderBuildMessages {
    FILE* stream;
    const char* notAShader;
    const char* compileFailed;
    const char* notAProgram;
    const char* linkFailed;
    // The most of a log that is fetched, its terminating null included, and
    // at least 1; 0 fetches the whole log at the length the driver reports.
    GLint logLimit;
};

// Creates a shader of the kind and compiles the text, handed over as one
// string with the given length (null: the text ends with its null). Returns
// the shader's name; whether it compiled is CheckCompileStatus's to say.
GLuint CompileShaderText(GLenum kind, const GLchar* text, const GLint* length);

// Returns shader when it compiled, 0 after printing why not.
GLuint CheckCompileStatus(GLuint shader, const ShaderBuildMessages& messages);

// Returns program when it linked, 0 after printing why not.
GLuint CheckLinkStatus(GLuint program, const ShaderBuildMessages& messages);
