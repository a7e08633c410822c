// Compiling the listed blocks and linking them into one program object.

#include "GlShaderMgr.h"

#include <algorithm>
#include <iostream>

namespace {

constexpr int32_t CodeBlockType = 3; // listed like the others, never compiled

GLuint CreateAndCompile(const ShdrInfo& info)
{
    const GLuint shader = glCreateShader(GlShaderMgr::ShaderTypeGlEnums[info.typeIndex]);
    const GLchar* text = info.sourceText.data();
    const GLint length = static_cast<GLint>(info.sourceText.size());
    glShaderSource(shader, 1, &text, &length);
    glCompileShader(shader);
    return shader;
}

// Deletes the shader objects that a failing call has made and takes them out
// of their entries, so that the list is left as the call found it.
void DiscardShaders(const std::vector<GLuint>& made)
{
    for (ShdrInfo& info : GlShaderMgr::ShaderList) {
        if (info.glShader != 0 && std::count(made.begin(), made.end(), info.glShader) != 0) {
            glDeleteShader(info.glShader);
            info.glShader = 0;
        }
    }
}

// A shader's or program's info log. The buffer has one byte more than the
// length the driver reports and ends with a NUL of its own, so that it is a
// terminated text whatever the driver writes.
std::vector<char> InfoLog(
    GLuint object, PFNGLGETSHADERIVPROC getParameter, PFNGLGETSHADERINFOLOGPROC getLog)
{
    GLint length = 0;
    getParameter(object, GL_INFO_LOG_LENGTH, &length);
    length = std::max(length, 0);
    std::vector<char> log(static_cast<size_t>(length) + 1);
    getLog(object, length, nullptr, log.data());
    log[static_cast<size_t>(length)] = '\0';
    return log;
}

} // namespace

GLuint GlShaderMgr::CompileAndLinkAll()
{
    if (ShaderList.empty()) {
        std::cerr << "GlShaderMgr::CompileAndLinkAll: No shaders to compile." << std::endl;
        return 0;
    }

    std::vector<GLuint> shaders;
    for (ShdrInfo& info : ShaderList) {
        if (info.glShader != 0) {
            continue; // the entry's own compiled object: neither rebuilt nor attached
        }
        if (info.typeIndex == CodeBlockType) {
            std::cerr << "GlShaderMgr::CompileAndLinkAll: Cannot compile a code block."
                      << std::endl;
            DiscardShaders(shaders);
            return 0;
        }
        const GLuint shader = CreateAndCompile(info);
        if (check_compile_status(shader) == 0) {
            std::cerr << "    Above error from compiling " << info.blockName << ".\n";
            // The log counts lines from the block's first line.
            if (info.firstLine != 0) {
                std::cerr << "    Line 1 of " << info.blockName << " is line " << info.firstLine
                          << " of " << info.fileName << ".\n";
            }
            glDeleteShader(shader);
            DiscardShaders(shaders);
            return 0;
        }
        // Recorded so that the clean-up below deletes it: once linked, it lives
        // on inside the program and goes when the program goes.
        info.glShader = shader;
        shaders.push_back(shader);
    }

    const GLuint program = check_ok_to_link(static_cast<int32_t>(shaders.size()), shaders.data());

    for (ShdrInfo& info : ShaderList) {
        info.sourceText.clear();
        info.sourceText.shrink_to_fit();
        if (glIsShader(info.glShader)) {
            glDeleteShader(info.glShader);
            info.glShader = 0;
        }
    }
    return program;
}

GLuint GlShaderMgr::check_ok_to_link(int32_t count, const GLuint* shaders)
{
    std::vector<GLint> kindsSeen;
    for (int32_t i = 0; i < count; ++i) {
        GLint compiled = GL_FALSE;
        if (glIsShader(shaders[i])) {
            glGetShaderiv(shaders[i], GL_COMPILE_STATUS, &compiled);
        }
        if (!compiled) {
            std::cerr
                << "GlShaderMgr::check_ok_to_link: Shader is not valid or did not compile. \n";
            return 0;
        }
        GLint kind = 0;
        glGetShaderiv(shaders[i], GL_SHADER_TYPE, &kind);
        if (std::count(kindsSeen.begin(), kindsSeen.end(), kind) != 0) {
            std::cerr << "GlShaderMgr::check_ok_to_link: Cannot link with two shaders of the same "
                         "type!\n";
            return 0;
        }
        kindsSeen.push_back(kind);
    }

    const GLuint program = glCreateProgram();
    for (int32_t i = 0; i < count; ++i) {
        glAttachShader(program, shaders[i]);
    }
    glLinkProgram(program);
    if (!glIsProgram(program)) {
        std::cerr << "GlShaderMgr linking: Not a shader program! Possibly an allocation error.\n";
        return 0;
    }
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked) {
        ProgramList.push_back(program);
        return program;
    }
    std::cerr << "GlShaderMgr linking: Shader program link failed!\n"
              << InfoLog(program, glGetProgramiv, glGetProgramInfoLog).data() << "\n";
    glDeleteProgram(program); // never used: nothing can draw with it
    return 0;
}

GLuint GlShaderMgr::check_compile_status(GLuint shader)
{
    if (!glIsShader(shader)) {
        std::cerr << "GlShaderMgr compilation: Not a shader! Possibly an allocation error.\n";
        return 0;
    }
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled) {
        return shader;
    }
    std::cerr << "GlShaderMgr compilation::Shader compilation failed!\n"
              << InfoLog(shader, glGetShaderiv, glGetShaderInfoLog).data() << "\n";
    return 0;
}
