/*
 * Prints and empties OpenGL's queue of errors, naming each code from a table. The loop takes its
 * codes through a function pointer, and ReportGlErrors runs it on qwgl::GetError.
 */
#include "GlErrors.h"

#include "QuiltworkGl.h"

#include <cstdio>

// Every error code OpenGL 3.3 defines, with the name it is printed by.
static const struct {
    GLenum code;
    const char* name;
} GlErrorNames[] = {
    {GL_INVALID_ENUM, "GL_INVALID_ENUM"},
    {GL_INVALID_VALUE, "GL_INVALID_VALUE"},
    {GL_INVALID_OPERATION, "GL_INVALID_OPERATION"},
    {GL_INVALID_FRAMEBUFFER_OPERATION, "GL_INVALID_FRAMEBUFFER_OPERATION"},
    {GL_OUT_OF_MEMORY, "GL_OUT_OF_MEMORY"},
    {GL_STACK_UNDERFLOW, "GL_STACK_UNDERFLOW"},
    {GL_STACK_OVERFLOW, "GL_STACK_OVERFLOW"},
};

static const char* GlErrorName(GLenum code)
{
    for (const auto& error : GlErrorNames) {
        if (error.code == code) {
            return error.name;
        }
    }
    return "Unknown OpenGL error";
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
    // Each call takes one code off the queue, so asking goes on until GL_NO_ERROR; a source that
    // never gives it would hold the loop here.
    for (GLenum code = nextError(); code != GL_NO_ERROR; code = nextError()) {
        ++count;
        printf("OpenGL ERROR: %s.\n", GlErrorName(code));
    }
    return count > 0;
}
