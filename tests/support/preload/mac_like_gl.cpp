// Preloaded into a demo program (LD_PRELOAD), this makes the GL entry
// points GLEW loads look like a Mac's core context: the extension list
// leaves out the extensions whose calls are core there, so only the
// version decides whether GLEW loads them.
//
// GLEW takes every GL call, glGetIntegerv and glGetStringi included, from
// glXGetProcAddressARB (it links no GL function itself), so that is the one
// place to wrap. GLFW is not affected: it opens libGL itself and asks that
// handle, not the global symbol table.
//
// Environment:
//   QUILTWORK_HIDE_PROC   names (separated by commas) for which the lookup
//                         returns null, as for an entry point the driver lacks
//   QUILTWORK_MAC_GL_LOG  a file to which each hidden name is appended, one
//                         line each, so that a test can tell it really happened

#include <GL/gl.h>
#include <GL/glx.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const char* const HiddenExtensions[] = {
    "GL_ARB_vertex_array_object",
    "GL_ARB_framebuffer_object",
    "GL_ARB_draw_elements_base_vertex",
};

using ProcLookup = __GLXextFuncPtr (*)(const GLubyte*);
using GetIntegerv = void (*)(GLenum, GLint*);
using GetStringi = const GLubyte* (*)(GLenum, GLuint);

// The driver's index of each extension that stays visible, in order.
std::vector<GLuint> shownIndices;
bool haveIndices = false;

__GLXextFuncPtr RealProc(const char* name)
{
    static auto lookup = reinterpret_cast<ProcLookup>(dlsym(RTLD_NEXT, "glXGetProcAddressARB"));
    return lookup ? lookup(reinterpret_cast<const GLubyte*>(name)) : nullptr;
}

// GLEW asks for the count before it has looked up glGetStringi, so the
// wrappers fetch both themselves.
GetIntegerv RealGetIntegerv()
{
    static auto proc = reinterpret_cast<GetIntegerv>(RealProc("glGetIntegerv"));
    return proc;
}

GetStringi RealGetStringi()
{
    static auto proc = reinterpret_cast<GetStringi>(RealProc("glGetStringi"));
    return proc;
}

void Log(const char* what, const char* name)
{
    const char* path = getenv("QUILTWORK_MAC_GL_LOG");
    if (!path || !*path) {
        return;
    }
    if (FILE* file = fopen(path, "a")) {
        fprintf(file, "%s %s\n", what, name);
        fclose(file);
    }
}

bool IsHiddenExtension(const char* name)
{
    for (const char* hidden : HiddenExtensions) {
        if (strcmp(name, hidden) == 0) {
            return true;
        }
    }
    return false;
}

bool IsHiddenProc(const char* name)
{
    const char* list = getenv("QUILTWORK_HIDE_PROC");
    if (!list) {
        return false;
    }
    const size_t length = strlen(name);
    for (const char* item = list;;) {
        const char* end = strchr(item, ',');
        const size_t itemLength = end ? static_cast<size_t>(end - item) : strlen(item);
        if (itemLength == length && strncmp(item, name, length) == 0) {
            return true;
        }
        if (!end) {
            return false;
        }
        item = end + 1;
    }
}

// Reads the current context's whole list at each GL_NUM_EXTENSIONS query,
// which is where a reader starts going through it.
void ReadExtensionList()
{
    shownIndices.clear();
    haveIndices = true;
    GLint count = 0;
    RealGetIntegerv()(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const auto* name = reinterpret_cast<const char*>(
            RealGetStringi()(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (name && IsHiddenExtension(name)) {
            Log("extension", name);
        } else {
            shownIndices.push_back(static_cast<GLuint>(i));
        }
    }
}

void WrappedGetIntegerv(GLenum pname, GLint* data)
{
    if (pname != GL_NUM_EXTENSIONS || !RealGetStringi()) {
        RealGetIntegerv()(pname, data);
        return;
    }
    ReadExtensionList();
    *data = static_cast<GLint>(shownIndices.size());
}

const GLubyte* WrappedGetStringi(GLenum name, GLuint index)
{
    if (name != GL_EXTENSIONS) {
        return RealGetStringi()(name, index);
    }
    if (!haveIndices) {
        ReadExtensionList();
    }
    if (index >= shownIndices.size()) {
        // Past the end of the shortened list: past the end of the driver's
        // too, so the caller gets the driver's own GL_INVALID_VALUE.
        GLint count = 0;
        RealGetIntegerv()(GL_NUM_EXTENSIONS, &count);
        return RealGetStringi()(name, static_cast<GLuint>(count));
    }
    return RealGetStringi()(name, shownIndices[index]);
}

__GLXextFuncPtr Lookup(const GLubyte* procName)
{
    const auto* name = reinterpret_cast<const char*>(procName);
    if (!name) {
        return nullptr;
    }
    if (IsHiddenProc(name)) {
        Log("entry point", name);
        return nullptr;
    }
    __GLXextFuncPtr proc = RealProc(name);
    if (proc && strcmp(name, "glGetIntegerv") == 0) {
        return reinterpret_cast<__GLXextFuncPtr>(WrappedGetIntegerv);
    }
    if (proc && strcmp(name, "glGetStringi") == 0) {
        return reinterpret_cast<__GLXextFuncPtr>(WrappedGetStringi);
    }
    return proc;
}

} // namespace

extern "C" {

__GLXextFuncPtr glXGetProcAddressARB(const GLubyte* procName)
{
    return Lookup(procName);
}

// The same lookup under its GLX 1.4 name.
__GLXextFuncPtr glXGetProcAddress(const GLubyte* procName)
{
    return Lookup(procName);
}

} // extern "C"
