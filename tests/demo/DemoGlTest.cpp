// The error reporter and the callbacks against a real context (Mesa under
// Xvfb), with errors provoked through real OpenGL calls.
#include "Demo.h"
#include "GlErrors.h"
#include "GlTestContext.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

struct Reported {
    bool result;
    std::string output;
};

Reported RunReportGlErrors()
{
    CaptureStdout();
    bool result = ReportGlErrors();
    return {result, GetCapturedStdout()};
}

class DemoGl : public testing::Test {
protected:
    void SetUp() override { DrainGlErrors(); }
};

TEST_F(DemoGl, EmptyQueuePrintsNothingAndReturnsFalse)
{
    Reported reported = RunReportGlErrors();
    EXPECT_FALSE(reported.result);
    EXPECT_EQ(reported.output, "");
}

// Each error the driver can be made to raise, printed with its name.
TEST_F(DemoGl, PrintsEachErrorByName)
{
    struct Case {
        const char* line;
        void (*provoke)();
    };
    const Case cases[] = {
        {"OpenGL ERROR: GL_INVALID_ENUM.\n", [] { glEnable(0xFFFF); }},
        {"OpenGL ERROR: GL_INVALID_VALUE.\n", [] { glViewport(0, 0, -1, -1); }},
        {"OpenGL ERROR: GL_INVALID_OPERATION.\n", [] { glBindVertexArray(0xBAD); }},
        {"OpenGL ERROR: GL_INVALID_FRAMEBUFFER_OPERATION.\n",
            [] {
                GLuint framebuffer = 0;
                glGenFramebuffers(1, &framebuffer);
                glBindFramebuffer(GL_FRAMEBUFFER, framebuffer); // no attachment: incomplete
                glClear(GL_COLOR_BUFFER_BIT);
                glBindFramebuffer(GL_FRAMEBUFFER, 0);
                glDeleteFramebuffers(1, &framebuffer);
            }},
        {"OpenGL ERROR: GL_OUT_OF_MEMORY.\n",
            [] {
                GLuint buffer = 0;
                glGenBuffers(1, &buffer);
                glBindBuffer(GL_ARRAY_BUFFER, buffer);
                glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(1) << 62, nullptr, GL_STATIC_DRAW);
                glBindBuffer(GL_ARRAY_BUFFER, 0);
                glDeleteBuffers(1, &buffer);
            }},
        {"OpenGL ERROR: GL_STACK_UNDERFLOW.\n", [] { glPopMatrix(); }},
        {"OpenGL ERROR: GL_STACK_OVERFLOW.\n",
            [] {
                GLint depth = 0;
                glGetIntegerv(GL_MAX_MODELVIEW_STACK_DEPTH, &depth);
                for (GLint i = 0; i < depth; ++i) {
                    glPushMatrix();
                }
                DrainGlErrors(); // only the one push too many below
                glPushMatrix();
                for (GLint i = 1; i < depth; ++i) {
                    glPopMatrix();
                }
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        c.provoke();
        Reported reported = RunReportGlErrors();
        EXPECT_TRUE(reported.result);
        EXPECT_EQ(reported.output, c.line);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// OpenGL may keep one flag per kind of error; Mesa keeps only the first
// error until it is read. Either way the reporter must print every error
// the driver hands out, in the order it hands them out, and stop at the
// first GL_NO_ERROR: the driver's own answers, recorded on their way to the
// reporter, say exactly what it should have printed.
std::vector<unsigned int> driverAnswers;

unsigned int RecordedGlGetError()
{
    driverAnswers.push_back(glGetError());
    return driverAnswers.back();
}

TEST_F(DemoGl, DrainsTheWholeQueueInOrder)
{
    const std::vector<std::pair<unsigned int, std::string>> raised = {
        {GL_INVALID_ENUM, "OpenGL ERROR: GL_INVALID_ENUM.\n"},
        {GL_INVALID_VALUE, "OpenGL ERROR: GL_INVALID_VALUE.\n"},
        {GL_INVALID_OPERATION, "OpenGL ERROR: GL_INVALID_OPERATION.\n"},
    };
    glEnable(0xFFFF);
    glViewport(0, 0, -1, -1);
    glBindVertexArray(0xBAD);
    driverAnswers.clear();
    CaptureStdout();
    bool result = ReportGlErrorsFrom(RecordedGlGetError);
    std::string output = GetCapturedStdout();

    ASSERT_GE(driverAnswers.size(), 2u);
    EXPECT_EQ(driverAnswers.front(), static_cast<unsigned int>(GL_INVALID_ENUM))
        << "the first error is always kept";
    EXPECT_EQ(driverAnswers.back(), static_cast<unsigned int>(GL_NO_ERROR));
    std::string expected;
    for (size_t i = 0; i + 1 < driverAnswers.size(); ++i) {
        auto it = std::find_if(raised.begin(), raised.end(),
            [&](const auto& error) { return error.first == driverAnswers[i]; });
        ASSERT_NE(it, raised.end()) << "the driver queued " << driverAnswers[i];
        expected += it->second;
    }
    EXPECT_TRUE(result);
    EXPECT_EQ(output, expected);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Codes no driver here can be made to queue: GL_CONTEXT_LOST needs a lost
// context, GL_TABLE_TOO_LARGE the imaging subset, and Mesa keeps only one
// error at a time. They reach the reporter through its seam.
std::vector<unsigned int> scriptedQueue;
size_t scriptedNext = 0;

unsigned int NextScriptedError()
{
    return scriptedNext < scriptedQueue.size() ? scriptedQueue[scriptedNext++] : GL_NO_ERROR;
}

TEST_F(DemoGl, CodesOutsideTheTableAreUnknownAndEveryCodeKeepsItsPlace)
{
    scriptedQueue = {GL_CONTEXT_LOST, GL_INVALID_ENUM, GL_TABLE_TOO_LARGE, GL_STACK_OVERFLOW,
        0xFFFFFFFFu, GL_NO_ERROR, GL_INVALID_VALUE};
    scriptedNext = 0;
    CaptureStdout();
    bool result = ReportGlErrorsFrom(NextScriptedError);
    std::string output = GetCapturedStdout();
    EXPECT_TRUE(result);
    EXPECT_EQ(output,
        "OpenGL ERROR: Unknown OpenGL error.\n"
        "OpenGL ERROR: GL_INVALID_ENUM.\n"
        "OpenGL ERROR: Unknown OpenGL error.\n"
        "OpenGL ERROR: GL_STACK_OVERFLOW.\n"
        "OpenGL ERROR: Unknown OpenGL error.\n");
    // The first GL_NO_ERROR ends the queue.
    EXPECT_EQ(scriptedNext, 6u);
}

TEST_F(DemoGl, EscapePressOrRepeatFlagsTheWindowToClose)
{
    struct Case {
        int key;
        int action;
        bool closes;
    };
    const Case cases[] = {
        {GLFW_KEY_ESCAPE, GLFW_PRESS, true},
        {GLFW_KEY_ESCAPE, GLFW_REPEAT, true},
        {GLFW_KEY_ESCAPE, GLFW_RELEASE, false},
        {GLFW_KEY_Q, GLFW_PRESS, false},
        {GLFW_KEY_ENTER, GLFW_REPEAT, false},
        {GLFW_KEY_UNKNOWN, GLFW_PRESS, false},
    };
    GLFWwindow* window = glfwGetCurrentContext();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " action " << c.action);
        glfwSetWindowShouldClose(window, GLFW_FALSE);
        OnKey(window, c.key, 0, c.action, 0);
        EXPECT_EQ(glfwWindowShouldClose(window) != 0, c.closes);
    }
    glfwSetWindowShouldClose(window, GLFW_FALSE);
}

TEST_F(DemoGl, FramebufferSizeSetsTheViewport)
{
    OnFramebufferSize(glfwGetCurrentContext(), 321, 123);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[1], 0);
    EXPECT_EQ(viewport[2], 321);
    EXPECT_EQ(viewport[3], 123);
}

// A program that links and draws nothing, as the block file's build makes
// a new one for each save.
GLuint BuildSomeProgram(bool /*reload*/)
{
    const char* const texts[] = {"#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n",
        "#version 330 core\nout vec4 colour;\nvoid main() { colour = vec4(1.0); }\n"};
    const GLenum kinds[] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
    const GLuint program = glCreateProgram();
    for (int i = 0; i < 2; ++i) {
        const GLuint shader = glCreateShader(kinds[i]);
        glShaderSource(shader, 1, &texts[i], nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        glDeleteShader(shader);
    }
    glLinkProgram(program);
    return program;
}

GLuint CurrentProgram()
{
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    return static_cast<GLuint>(current);
}

// Each saved block file that builds replaces the program, and the one it
// replaces is deleted: kept, every save would leave the driver half a
// megabyte more. A deleted program's name may be handed out again by the
// next glCreateProgram, so each is looked at right after the reload that
// replaced it, when it is no longer current and so, once deleted, gone.
TEST_F(DemoGl, ReloadedShadersDeleteTheProgramTheyReplace)
{
    struct Save {
        GLuint replaced, current;
        bool replacedGone, currentThere;
    };
    KeepProgram({"", BuildSomeProgram, "blocks.glsl"});
    std::vector<Save> saves;
    CaptureStdout();
    ASSERT_TRUE(ReloadFile("blocks.glsl"));
    for (int save = 0; save < 2; ++save) {
        const GLuint replaced = CurrentProgram();
        const bool reloaded = ReloadFile("blocks.glsl");
        saves.push_back({replaced, CurrentProgram(), !glIsProgram(replaced),
            glIsProgram(CurrentProgram()) == GL_TRUE});
        if (!reloaded) {
            break;
        }
    }
    EXPECT_EQ(GetCapturedStdout(),
        "Reloaded blocks.glsl.\nReloaded blocks.glsl.\nReloaded blocks.glsl.\n");
    for (const Save& save : saves) {
        EXPECT_NE(save.current, save.replaced);
        EXPECT_TRUE(save.currentThere) << "program " << save.current;
        EXPECT_TRUE(save.replacedGone) << "program " << save.replaced << " replaced but kept";
    }
    const GLuint last = CurrentProgram();
    glUseProgram(0);
    glDeleteProgram(last);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
