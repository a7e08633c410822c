// Compiling the listed blocks and linking them into one program object.

#include "GlShaderMgr.h"

#include "ShaderBuild.h"

#include <algorithm>
#include <iostream>

namespace {

constexpr int32_t CodeBlockType = 3; // listed like the others, never compiled

// The shader manager's messages, on standard error, with the whole log.
const ShaderBuildMessages ManagerMessages = {
    stderr,
    "GlShaderMgr compilation: Not a shader! Possibly an allocation error.\n",
    "GlShaderMgr compilation::Shader compilation failed!\n",
    "GlShaderMgr linking: Not a shader program! Possibly an allocation error.\n",
    "GlShaderMgr linking: Shader program link failed!\n",
    0,
};

GLuint CreateAndCompile(const ShdrInfo& info)
{
    const GLint length = static_cast<GLint>(info.sourceText.size());
    return CompileShaderText(
        GlShaderMgr::ShaderTypeGlEnums[info.typeIndex], info.sourceText.data(), &length);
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

} // namespace

GLuint GlShaderMgr::CompileAndLinkAll()
{
    if (ShaderList.empty()) {
        std::cerr << "GlShaderMgr::CompileAndLinkAll: No shaders to compile.\n";
        return 0;
    }

    std::vector<GLuint> shaders;
    for (ShdrInfo& info : ShaderList) {
        if (info.glShader != 0) {
            continue; // the entry's own compiled object: neither rebuilt nor attached
        }
        if (info.typeIndex == CodeBlockType) {
            std::cerr << "GlShaderMgr::CompileAndLinkAll: Cannot compile a code block.\n";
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
    if (CheckLinkStatus(program, ManagerMessages) != 0) {
        ProgramList.push_back(program);
        return program;
    }
    // A program that did not link is never used: nothing can draw with it.
    // (A name of 0 is glCreateProgram's failure, reported as no program.)
    if (program != 0) {
        glDeleteProgram(program);
    }
    return 0;
}

GLuint GlShaderMgr::check_compile_status(GLuint shader)
{
    return CheckCompileStatus(shader, ManagerMessages);
}
