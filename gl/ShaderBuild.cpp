// How a shader is compiled and how a failed build's log is fetched and
// printed, for the shader manager, the built-in shaders and the browser's
// GL layer.
#include "ShaderBuild.h"

#include "QuiltworkGl.h"

#include <algorithm>
#include <vector>

namespace {

// A shader's or program's info log. The buffer has one byte more than the
// size handed to the driver and ends with a null of its own, so that it is
// a terminated text whatever the driver writes.
template<typename GetParameter, typename GetLog>
std::vector<char> InfoLog(GLuint object, GLint limit, GetParameter getParameter, GetLog getLog)
{
    GLint length = 0;
    getParameter(object, GL_INFO_LOG_LENGTH, &length);
    const GLint size = limit > 0 ? std::clamp(length, 1, limit) : std::max(length, 0);
    std::vector<char> log(static_cast<size_t>(size) + 1, '\0');
    getLog(object, size, nullptr, log.data());
    return log;
}

// A shader's or a program's status, with the calls for its kind of object:
// the object itself when the status is set, and 0 after printing why not.
template<typename Is, typename GetParameter, typename GetLog>
GLuint CheckStatus(GLuint object, Is isObject, GLenum status, GetParameter getParameter,
    GetLog getLog, const char* notAnObject, const char* failed, const ShaderBuildMessages& messages)
{
    if (!isObject(object)) {
        fputs(notAnObject, messages.stream);
        return 0;
    }
    GLint done = GL_FALSE;
    getParameter(object, status, &done);
    if (done) {
        return object;
    }
    fputs(failed, messages.stream);
    fputs(InfoLog(object, messages.logLimit, getParameter, getLog).data(), messages.stream);
    fputc('\n', messages.stream);
    return 0;
}

} // namespace

GLuint CompileShaderText(GLenum kind, const GLchar* text, const GLint* length)
{
    const GLuint shader = qwgl::CreateShader(kind);
    qwgl::ShaderSource(shader, 1, &text, length);
    qwgl::CompileShader(shader);
    return shader;
}

GLuint CheckCompileStatus(GLuint shader, const ShaderBuildMessages& messages)
{
    return CheckStatus(shader, glIsShader, GL_COMPILE_STATUS, glGetShaderiv, glGetShaderInfoLog,
        messages.notAShader, messages.compileFailed, messages);
}

GLuint CheckLinkStatus(GLuint program, const ShaderBuildMessages& messages)
{
    return CheckStatus(program, glIsProgram, GL_LINK_STATUS, glGetProgramiv, glGetProgramInfoLog,
        messages.notAProgram, messages.linkFailed, messages);
}
