#pragma once

#include "QuiltworkGl.h"

// The two shaders that quiltwork_inline carries in place of a shader file,
// each one null-terminated text.
extern const char* const BuiltinVertexShaderText;
extern const char* const BuiltinFragmentShaderText;

// Returns shader when it compiled, 0 otherwise; a failure is reported on
// standard output with the compiler's log.
GLuint CheckShaderCompiled(GLuint shader);

// Returns program when it linked, 0 otherwise; a failure is reported on
// standard output with the linker's log.
GLuint CheckProgramLinked(GLuint program);

// Compiles the two texts and links them into a new program object. Every
// failure is reported and the sequence goes on regardless, so the result
// is the program's name even when the link failed. The shader objects are
// deleted once the link has been attempted.
GLuint CompileAndLinkShaders(const char* vertexText, const char* fragmentText);

// CompileAndLinkShaders with the two built-in texts.
GLuint BuildBuiltinProgram();
