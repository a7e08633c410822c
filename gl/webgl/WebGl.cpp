// Included without WebGlCalls.h, so that every call here is WebGL's own.
#include "WebGl.h"

#include "EsslSource.h"
#include "ShaderBuild.h"

#include <emscripten.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Textures whose level 0 was given no pixels.
std::vector<GLuint> emptyTextures;

// What a compatibility context draws with when no program is in use, for
// the scene's state: the position from attribute 0 as it is, and the
// current colour, which nothing sets, so OpenGL's initial white.
GLuint fixedFunctionProgram = 0;

const char* const FixedFunctionVertexText = "#version 300 es\n"
                                            "layout (location = 0) in vec4 vertex;\n"
                                            "void main() { gl_Position = vertex; }\n";
const char* const FixedFunctionFragmentText = "#version 300 es\n"
                                              "precision mediump float;\n"
                                              "out vec4 colour;\n"
                                              "void main() { colour = vec4(1.0); }\n";

GLuint FixedFunctionProgram()
{
    if (fixedFunctionProgram == 0) {
        GLuint vertex = CompileShaderText(GL_VERTEX_SHADER, FixedFunctionVertexText, nullptr);
        GLuint fragment = CompileShaderText(GL_FRAGMENT_SHADER, FixedFunctionFragmentText, nullptr);
        fixedFunctionProgram = glCreateProgram();
        glAttachShader(fixedFunctionProgram, vertex);
        glAttachShader(fixedFunctionProgram, fragment);
        glLinkProgram(fixedFunctionProgram);
        glDeleteShader(vertex);
        glDeleteShader(fragment);
    }
    return fixedFunctionProgram;
}

// An error of OpenGL's kind, kept where glGetError finds it.
EM_JS(void, RecordGlError, (GLenum code), { GL.recordError(code); });

// A desktop driver's answer to a shader call with a name that is no shader.
bool IsShaderOrReport(GLuint shader)
{
    if (glIsShader(shader)) {
        return true;
    }
    RecordGlError(glIsProgram(shader) ? GL_INVALID_OPERATION : GL_INVALID_VALUE);
    return false;
}

GLuint BoundTexture2D()
{
    GLint texture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    return static_cast<GLuint>(texture);
}

} // namespace

GLuint WebCreateShader(GLenum kind)
{
    const GLuint shader = glCreateShader(kind); // WebGL raises GL_INVALID_ENUM itself
    return glIsShader(shader) ? shader : 0;
}

void WebShaderSource(
    GLuint shader, GLsizei count, const GLchar* const* strings, const GLint* lengths)
{
    if (!IsShaderOrReport(shader)) {
        return;
    }
    if (count < 0) {
        RecordGlError(GL_INVALID_VALUE);
        return;
    }
    std::string text;
    for (GLsizei i = 0; i < count; ++i) {
        if (lengths && lengths[i] >= 0) {
            text.append(strings[i], static_cast<size_t>(lengths[i]));
        } else {
            text.append(strings[i]);
        }
    }
    GLint kind = 0;
    glGetShaderiv(shader, GL_SHADER_TYPE, &kind);
    const std::string essl = EsslFromDesktopGlsl(text, kind == GL_FRAGMENT_SHADER);
    const GLchar* esslText = essl.c_str();
    const GLint esslLength = static_cast<GLint>(essl.size());
    glShaderSource(shader, 1, &esslText, &esslLength);
}

void WebCompileShader(GLuint shader)
{
    if (IsShaderOrReport(shader)) {
        glCompileShader(shader);
    }
}

void WebTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
    GLint border, GLenum format, GLenum type, const void* pixels)
{
    if (target == GL_TEXTURE_2D && level == 0) {
        const GLuint texture = BoundTexture2D();
        emptyTextures.erase(
            std::remove(emptyTextures.begin(), emptyTextures.end(), texture), emptyTextures.end());
        if (width == 0 || height == 0) {
            emptyTextures.push_back(texture);
        }
    }
    glTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
}

void WebGenerateMipmap(GLenum target)
{
    if (target == GL_TEXTURE_2D
        && std::count(emptyTextures.begin(), emptyTextures.end(), BoundTexture2D()) != 0) {
        return;
    }
    glGenerateMipmap(target);
}

void WebDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    if (program != 0) {
        glDrawElements(mode, count, type, indices);
        return;
    }
    glUseProgram(FixedFunctionProgram());
    glDrawElements(mode, count, type, indices);
    glUseProgram(0);
}

// clang-format off
EM_JS(bool, WebHasWebGl, (), {
    return typeof WebGLRenderingContext != "undefined";
});

// An error that Emscripten records comes after any that WebGL holds.
EM_JS(void, WebKeepFirstGlError, (), {
    GL.recordError = function(code) {
        if (!GL.lastError) GL.lastError = GLctx.getError() || code;
    };
});

EM_JS(GLenum, WebGetError, (), {
    var error = GL.lastError || GLctx.getError();
    GL.lastError = 0;
    if (error) {
        while (GLctx.getError()) {}
    }
    return error;
});
// clang-format on

void WebForgetContextObjects()
{
    emptyTextures.clear();
    fixedFunctionProgram = 0;
}
