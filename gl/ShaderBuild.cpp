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

void PrintFailure(FILE* stream, const char* head, const std::vector<char>& log)
{
    fputs(head, stream);
    fputs(log.data(), stream);
    fputc('\n', stream);
}

} // namespace

GLuint CompileShaderText(GLenum kind, const GLchar* text, const GLint* length)
{
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, length);
    glCompileShader(shader);
    return shader;
}

GLuint CheckCompileStatus(GLuint shader, const ShaderBuildMessages& messages)
{
    if (!glIsShader(shader)) {
        fputs(messages.notAShader, messages.stream);
        return 0;
    }
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled) {
        return shader;
    }
    PrintFailure(messages.stream, messages.compileFailed,
        InfoLog(shader, messages.logLimit, glGetShaderiv, glGetShaderInfoLog));
    return 0;
}

GLuint CheckLinkStatus(GLuint program, const ShaderBuildMessages& messages)
{
    if (!glIsProgram(program)) {
        fputs(messages.notAProgram, messages.stream);
        return 0;
    }
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked) {
        return program;
    }
    PrintFailure(messages.stream, messages.linkFailed,
        InfoLog(program, messages.logLimit, glGetProgramiv, glGetProgramInfoLog));
    return 0;
}
