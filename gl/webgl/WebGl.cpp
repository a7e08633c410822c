// The qwgl:: calls of the browser; every gl call here is WebGL 2's own.
#include "WebGl.h"

#include "EsslSource.h"
#include "ShaderBuild.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// An error of OpenGL's kind, kept where glGetError finds it
// (webgl_library.js).
extern "C" void WebRecordGlError(GLenum code);

namespace {

// Textures whose level 0 was given no pixels.
std::vector<GLuint> emptyTextures;

// Indices that a base-vertex draw asked for, offset by its base vertex:
// count 32-bit indices at byte offset `at` of the element buffer.
struct OffsetIndices {
    GLintptr from;
    GLsizei count;
    GLenum type;
    GLint baseVertex;
    GLintptr at;
};

// An element buffer's contents as it was given them, followed by the
// offset copies made since, each at its place in the buffer.
struct ElementBuffer {
    GLuint name;
    GLenum usage;
    std::vector<unsigned char> data;
    std::vector<OffsetIndices> copies;
};
std::vector<ElementBuffer> elementBuffers;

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

// A desktop driver's answer to a shader call with a name that is no shader.
bool IsShaderOrReport(GLuint shader)
{
    if (glIsShader(shader)) {
        return true;
    }
    WebRecordGlError(glIsProgram(shader) ? GL_INVALID_OPERATION : GL_INVALID_VALUE);
    return false;
}

GLuint BoundTexture2D()
{
    GLint texture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    return static_cast<GLuint>(texture);
}

GLuint BoundElementBuffer()
{
    GLint buffer = 0;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &buffer);
    return static_cast<GLuint>(buffer);
}

ElementBuffer* FindElementBuffer(GLuint name)
{
    for (ElementBuffer& buffer : elementBuffers) {
        if (buffer.name == name) {
            return &buffer;
        }
    }
    return nullptr;
}

size_t IndexSize(GLenum type)
{
    switch (type) {
    case GL_UNSIGNED_BYTE: return 1;
    case GL_UNSIGNED_SHORT: return 2;
    case GL_UNSIGNED_INT: return 4;
    default: return 0;
    }
}

GLuint IndexAt(const unsigned char* bytes, GLenum type)
{
    if (type == GL_UNSIGNED_BYTE) {
        return *bytes;
    }
    if (type == GL_UNSIGNED_SHORT) {
        GLushort index;
        std::memcpy(&index, bytes, sizeof index);
        return index;
    }
    GLuint index;
    std::memcpy(&index, bytes, sizeof index);
    return index;
}

// The copy of the draw's indices offset by baseVertex, made and put in
// the buffer the first time; null where there are no such indices to copy,
// and WebGL answers the plain draw with the error a desktop driver gives.
const OffsetIndices* OffsetCopy(
    ElementBuffer& buffer, GLsizei count, GLenum type, GLintptr from, GLint baseVertex)
{
    for (const OffsetIndices& copy : buffer.copies) {
        if (copy.from == from && copy.count == count && copy.type == type
            && copy.baseVertex == baseVertex) {
            return &copy;
        }
    }
    const size_t size = IndexSize(type);
    if (size == 0 || count < 0 || from < 0 || from % size != 0
        || static_cast<size_t>(from) + size * static_cast<size_t>(count) > buffer.data.size()) {
        return nullptr;
    }
    // 32-bit indices, whatever the draw's type: OpenGL adds the base vertex
    // in 32 bits.
    buffer.data.resize((buffer.data.size() + 3) / 4 * 4);
    const GLintptr at = static_cast<GLintptr>(buffer.data.size());
    for (GLsizei i = 0; i < count; ++i) {
        const GLuint index = IndexAt(&buffer.data[static_cast<size_t>(from) + size * i], type)
            + static_cast<GLuint>(baseVertex);
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&index);
        buffer.data.insert(buffer.data.end(), bytes, bytes + sizeof index);
    }
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(buffer.data.size()),
        buffer.data.data(), buffer.usage);
    buffer.copies.push_back({from, count, type, baseVertex, at});
    return &buffer.copies.back();
}

} // namespace

GLuint qwgl::CreateShader(GLenum kind)
{
    const GLuint shader = glCreateShader(kind); // WebGL raises GL_INVALID_ENUM itself
    return glIsShader(shader) ? shader : 0;
}

void qwgl::ShaderSource(
    GLuint shader, GLsizei count, const GLchar* const* strings, const GLint* lengths)
{
    if (!IsShaderOrReport(shader)) {
        return;
    }
    if (count < 0) {
        WebRecordGlError(GL_INVALID_VALUE);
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

void qwgl::CompileShader(GLuint shader)
{
    if (IsShaderOrReport(shader)) {
        glCompileShader(shader);
    }
}

void qwgl::TexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
    GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels)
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

void qwgl::GenerateMipmap(GLenum target)
{
    if (target == GL_TEXTURE_2D
        && std::count(emptyTextures.begin(), emptyTextures.end(), BoundTexture2D()) != 0) {
        return;
    }
    glGenerateMipmap(target);
}

void qwgl::DrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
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

void qwgl::BufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage)
{
    glBufferData(target, size, data, usage);
    const GLuint name = target == GL_ELEMENT_ARRAY_BUFFER ? BoundElementBuffer() : 0;
    if (name == 0 || size < 0) {
        return;
    }
    ElementBuffer* buffer = FindElementBuffer(name);
    if (!buffer) {
        elementBuffers.push_back({name, usage, {}, {}});
        buffer = &elementBuffers.back();
    }
    buffer->usage = usage;
    buffer->copies.clear();
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    if (bytes) {
        buffer->data.assign(bytes, bytes + size);
    } else {
        buffer->data.assign(static_cast<size_t>(size), 0);
    }
}

void qwgl::DrawElementsBaseVertex(
    GLenum mode, GLsizei count, GLenum type, const void* indices, GLint baseVertex)
{
    ElementBuffer* buffer = FindElementBuffer(BoundElementBuffer());
    const OffsetIndices* copy = buffer && baseVertex != 0
        ? OffsetCopy(*buffer, count, type, reinterpret_cast<GLintptr>(indices), baseVertex)
        : nullptr;
    if (copy) {
        DrawElements(mode, count, GL_UNSIGNED_INT, reinterpret_cast<const void*>(copy->at));
    } else {
        DrawElements(mode, count, type, indices);
    }
}

GLenum qwgl::GetError()
{
    return WebGetError();
}

void WebForgetContextObjects()
{
    emptyTextures.clear();
    elementBuffers.clear();
    fixedFunctionProgram = 0;
}
