/*
 * Loads the block file at BRINDLEWICK_GLSL once for the suite, links it, and checks the result
 * from three sides: the loaded entries, the program's attributes and uniforms, and the pixels it
 * draws. SetUpTestSuite does the loading and linking and keeps what it saw in static members,
 * which the tests only read. The tests that query or draw stop at once if the program is 0. The
 * drawing test builds its own texture, framebuffer and vertex data and deletes them at its end.
 */
#include "GlShaderMgr.h"
#include "GlTestContext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// The shipped block file, through the manager as the program uses it, and
// then held to what the scene expects of the program.

namespace {

class BrindlewickGlslTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The loader appends to this static list and refuses names already in it, so entries left
        // by another suite would disturb both the load and the link.
        GlShaderMgr::ShaderList.clear();
        testing::internal::CaptureStderr();
        loaded = GlShaderMgr::LoadShaderSource(BRINDLEWICK_GLSL);
        // The copy must be taken before CompileAndLinkAll, which empties each sourceText once the
        // shaders have compiled.
        loadedEntries = GlShaderMgr::ShaderList;
        program = GlShaderMgr::CompileAndLinkAll();
        // One capture spans the load and the link, so an empty string means that neither printed
        // anything.
        messages = testing::internal::GetCapturedStderr();
    }

    static void TearDownTestSuite() { GlShaderMgr::ShaderList.clear(); }

    static bool loaded;
    static std::vector<ShdrInfo> loadedEntries;
    static GLuint program;
    static std::string messages;
};

bool BrindlewickGlslTest::loaded = false;
std::vector<ShdrInfo> BrindlewickGlslTest::loadedEntries;
GLuint BrindlewickGlslTest::program = 0;
std::string BrindlewickGlslTest::messages;

TEST_F(BrindlewickGlslTest, LoadsOneVertexAndOneFragmentBlockAndLinks)
{
    EXPECT_TRUE(loaded);
    EXPECT_EQ(messages, "");
    ASSERT_EQ(loadedEntries.size(), 2u);
    EXPECT_EQ(loadedEntries[0].typeIndex, 0);
    EXPECT_EQ(loadedEntries[1].typeIndex, 1);
    // Searching backwards from position 0 can match only at the start of the text, so a result of
    // 0 means the block begins with this line.
    EXPECT_EQ(loadedEntries[0].sourceText.rfind("#version 330 core\n", 0), 0u);
    EXPECT_EQ(loadedEntries[1].sourceText.rfind("#version 330 core\n", 0), 0u);
    EXPECT_NE(program, 0u);
}

TEST_F(BrindlewickGlslTest, MeetsTheScenesAttributeAndSamplerContract)
{
    ASSERT_NE(program, 0u);
    EXPECT_EQ(glGetAttribLocation(program, "vertPos"), 0);
    EXPECT_EQ(glGetAttribLocation(program, "vertColor"), 1);
    EXPECT_EQ(glGetAttribLocation(program, "vertTexCoord"), 2);
    EXPECT_NE(glGetUniformLocation(program, "theTextureMap"), -1);

    GLint uniforms = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniforms);
    // With exactly one active uniform, index 0 is the only valid index for the query below. The
    // assertion ends the test before that query could fail.
    ASSERT_EQ(uniforms, 1);
    GLchar name[32] = {};
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(program, 0, sizeof name, nullptr, &size, &type, name);
    EXPECT_STREQ(name, "theTextureMap");
    EXPECT_EQ(type, static_cast<GLenum>(GL_SAMPLER_2D));
}

// Draws a quad over a 2 x 2 target, fed the way the scene feeds it: x, y and
// s, t from one buffer, a constant colour at location 1, a 2 x 2 picture on
// unit 0. Each pixel must be its texel times that colour, upright.
TEST_F(BrindlewickGlslTest, DrawsThePictureTimesTheColour)
{
    ASSERT_NE(program, 0u);
    // Errors left by earlier GL calls would otherwise surface in the glGetError check after the
    // draw.
    DrainGlErrors();

    // Rows bottom first, 3 bytes a texel, each row padded to 4 bytes.
    const unsigned char texels[2][8] = {
        {200, 100, 40, 20, 240, 80, 0, 0},
        {120, 60, 255, 255, 255, 0, 0, 0},
    };
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The default minifying filter expects mipmaps, and with level 0 alone the texture would be
    // incomplete. Nearest filtering also keeps neighbouring texels from blending.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Two RGB texels take 6 bytes, and the default unpack alignment of 4 moves each row start to a
    // multiple of 4, hence rows of 8 bytes.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);

    GLuint target = 0, framebuffer = 0;
    glGenRenderbuffers(1, &target);
    glBindRenderbuffer(GL_RENDERBUFFER, target);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 2, 2);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, target);
    ASSERT_EQ(
        glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glViewport(0, 0, 2, 2);

    // Each corner is x, y, s, t. On the 2 x 2 viewport the centre of pixel 0 lies at s = 0.25, the
    // middle of texel 0, and that of pixel 1 at 0.75, so each pixel samples one texel.
    const float quad[4][4] = {{-1, -1, 0, 0}, {1, -1, 1, 0}, {-1, 1, 0, 1}, {1, 1, 1, 1}};
    GLuint vao = 0, vbo = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glEnableVertexAttribArray(0);
    // A vertex is four floats, 16 bytes; s and t start after the first two, at byte 8.
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
    glEnableVertexAttribArray(2);

    glUseProgram(program);
    // glUniform1i writes to the program in use, so it has to follow glUseProgram.
    glUniform1i(glGetUniformLocation(program, "theTextureMap"), 0);
    const float colour[3] = {0.5f, 1.0f, 0.25f};
    // No array is enabled at location 1, so every vertex takes this constant value.
    glVertexAttrib3f(1, colour[0], colour[1], colour[2]);
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    unsigned char pixels[2][2][4] = {};
    glReadPixels(0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 2; ++col) {
            for (int c = 0; c < 3; ++c) {
                const float expected = static_cast<float>(texels[row][3 * col + c]) * colour[c];
                // For pixel 0,0 red is 200 * 0.5 = 100. For pixel 1,1 it is 255 * 0.5 = 127.5,
                // which no byte can hold, so a difference of 1 is allowed.
                EXPECT_NEAR(pixels[row][col][c], expected, 1.0)
                    << "pixel " << col << "," << row << " channel " << c;
            }
            EXPECT_EQ(pixels[row][col][3], 255) << "pixel " << col << "," << row;
        }
    }

    // The program belongs to the suite, so it is only taken out of use here, while the objects
    // made by this test are deleted.
    glUseProgram(0);
    glBindVertexArray(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(1, &vbo);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &target);
    glDeleteTextures(1, &texture);
}

} // namespace
