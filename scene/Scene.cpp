#include "Scene.h"

#include "BmpImage.h"
#include "GlErrors.h"

#include <cstddef>

namespace {

struct SquareVertex {
    GLfloat x, y; // position, passed through by the vertex shader
    GLfloat s, t; // texture coordinates
};
static_assert(sizeof(SquareVertex) == 16, "vertices must be tightly packed");

// Four corners per square: lower left, lower right, upper right, upper left.
const SquareVertex SquareVertices[16] = {
    {-0.8f, -0.8f, 0.0f, 0.0f}, // square 0, lower left of the window
    {-0.1f, -0.8f, 1.0f, 0.0f},
    {-0.1f, -0.1f, 1.0f, 1.0f},
    {-0.8f, -0.1f, 0.0f, 1.0f},
    {0.1f, -0.8f, 0.0f, 0.0f}, // square 1, lower right
    {0.8f, -0.8f, 1.0f, 0.0f},
    {0.8f, -0.1f, 1.0f, 1.0f},
    {0.1f, -0.1f, 0.0f, 1.0f},
    {-0.8f, 0.1f, 0.0f, 0.0f}, // square 2, upper left
    {-0.1f, 0.1f, 1.0f, 0.0f},
    {-0.1f, 0.8f, 1.0f, 1.0f},
    {-0.8f, 0.8f, 0.0f, 1.0f},
    {0.1f, 0.1f, 0.0f, 0.0f}, // square 3, upper right
    {0.8f, 0.1f, 1.0f, 0.0f},
    {0.8f, 0.8f, 1.0f, 1.0f},
    {0.1f, 0.8f, 0.0f, 1.0f},
};

// One square as a triangle strip: (lower right, upper right, lower left) and
// (lower left, upper right, upper left), both counter-clockwise. Square k
// draws them with base vertex 4k.
const GLuint SquareIndices[4] = {1, 2, 0, 3};

const char* const TextureFileNames[SquareCount] = {
#include "pictures.inc"
};

GLuint squareVao = 0;
GLuint squareVbo = 0;
GLuint squareEbo = 0;
GLuint squareTextures[SquareCount] = {};

} // namespace

void BuildSquareBuffers()
{
    glGenVertexArrays(1, &squareVao);
    glGenBuffers(1, &squareVbo);
    glGenBuffers(1, &squareEbo);
    glBindVertexArray(squareVao);

    glBindBuffer(GL_ARRAY_BUFFER, squareVbo);
    qwgl::BufferData(GL_ARRAY_BUFFER, sizeof(SquareVertices), SquareVertices, GL_STATIC_DRAW);
    // Bound while the vertex array is: the element buffer becomes part of it.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, squareEbo);
    qwgl::BufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(SquareIndices), SquareIndices, GL_STATIC_DRAW);

    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(SquareVertex),
        reinterpret_cast<const void*>(offsetof(SquareVertex, x)));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(SquareVertex),
        reinterpret_cast<const void*>(offsetof(SquareVertex, s)));
    glEnableVertexAttribArray(2);
    // Location 1, the colour, has no array: DrawFourSquares sets it constant.

    glBindVertexArray(0);
    ReportGlErrors();
}

// Gives the bound texture the picture as its level 0, and its mipmaps.
static void UploadPicture(const BmpImage& picture)
{
    // The rows are padded to 4 bytes, OpenGL's default unpack alignment,
    // and come bottom row first, which is where OpenGL puts t = 0.
    qwgl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGB, picture.colCount, picture.rowCount, 0, GL_RGB,
        GL_UNSIGNED_BYTE, picture.pixels.get());
    qwgl::GenerateMipmap(GL_TEXTURE_2D);
}

void LoadSquareTextures(GLuint program)
{
    // One record for all four files: only one decoded picture at a time.
    BmpImage picture;
    glGenTextures(SquareCount, squareTextures);
    for (int k = 0; k < SquareCount; ++k) {
        // A picture that cannot be read leaves the record empty: its texture
        // gets a 0 by 0 image, stays incomplete and samples as black.
        picture.ReadFromBmp(TextureFileNames[k]);
        glBindTexture(GL_TEXTURE_2D, squareTextures[k]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        UploadPicture(picture);
    }
    UseSquareProgram(program);
    glActiveTexture(GL_TEXTURE0);
}

void UseSquareProgram(GLuint program)
{
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "theTextureMap"), 0);
}

const char* SquarePictureFile(int k)
{
    return TextureFileNames[k];
}

bool ReloadSquareTexture(int k)
{
    BmpImage picture;
    if (!picture.ReadFromBmp(TextureFileNames[k])) {
        return false;
    }
    // The texture's parameters were set when it was made.
    glBindTexture(GL_TEXTURE_2D, squareTextures[k]);
    UploadPicture(picture);
    return true;
}

void DrawFourSquares(GLuint program)
{
    glUseProgram(program);
    glBindVertexArray(squareVao);
    glVertexAttrib3f(1, 1.0f, 1.0f, 1.0f);
    for (GLint k = 0; k < SquareCount; ++k) {
        glBindTexture(GL_TEXTURE_2D, squareTextures[k]);
        // qwgl::, as WebGL 2 has no base-vertex draw: on a page it is a plain
        // draw of an offset copy of the indices (webgl/WebGl.h).
        if (k == 0) {
            qwgl::DrawElements(GL_TRIANGLE_STRIP, 4, GL_UNSIGNED_INT, nullptr);
        } else {
            qwgl::DrawElementsBaseVertex(GL_TRIANGLE_STRIP, 4, GL_UNSIGNED_INT, nullptr, 4 * k);
        }
    }
}
