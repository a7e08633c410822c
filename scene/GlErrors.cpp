/*
 * Drains a source of OpenGL error codes and prints a name for each; the context's own errors are
 * one such source, passed in as a function pointer.
 */
#include "GlErrors.h"

#include "QuiltworkGl.h"

#include <cstdio>

// GlErrorName picks by position, not by code value: GL_STACK_OVERFLOW (0x0503) is entry 7,
// GL_STACK_UNDERFLOW (0x0504) entry 6. Reorder both together.
static const char* const GlErrorNames[8] = {
    "Unknown OpenGL error",
    "GL_INVALID_ENUM",
    "GL_INVALID_VALUE",
    "GL_INVALID_OPERATION",
    "GL_INVALID_FRAMEBUFFER_OPERATION",
    "GL_OUT_OF_MEMORY",
    "GL_STACK_UNDERFLOW",
    "GL_STACK_OVERFLOW",
};

static const char* GlErrorName(GLenum code)
{
    switch (code) {
    case GL_INVALID_ENUM: return GlErrorNames[1];
    case GL_INVALID_VALUE: return GlErrorNames[2];
    case GL_INVALID_OPERATION: return GlErrorNames[3];
    case GL_INVALID_FRAMEBUFFER_OPERATION: return GlErrorNames[4];
    case GL_OUT_OF_MEMORY: return GlErrorNames[5];
    case GL_STACK_UNDERFLOW: return GlErrorNames[6];
    case GL_STACK_OVERFLOW: return GlErrorNames[7];
    default: return GlErrorNames[0];
    }
}

static unsigned int NextGlError()
{
    return qwgl::GetError();
}

bool ReportGlErrors()
{
    return ReportGlErrorsFrom(NextGlError);
}

bool ReportGlErrorsFrom(unsigned int (*nextError)())
{
    int count = 0;
    // Each call consumes a code, so it is fetched once per pass; nextError must give 0 eventually
    // or this never ends.
    for (GLenum code = nextError(); code != GL_NO_ERROR; code = nextError()) {
        ++count;
        printf("OpenGL ERROR: %s.\n", GlErrorName(code));
    }
    return count > 0;
}
