/*
 * Checks against a live GL context what the shader and program checks and the two program builders
 * print and return. A test prepares a shader or a pair of texts, runs the function under test with
 * standard output captured, and compares the output with a log it fetches from the driver itself.
 * The fixture also makes a leftover GL error fail the test, so even calls with wrong names must
 * leave none behind. Tests that build a program end by giving it to a helper that deletes it, so
 * the program's log and locations must be read before that.
 */
#include "BuiltinShaders.h"
#include "GlTestContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// These run against the real driver: the logs that the messages must carry
// are fetched from it in full and compared with what was printed.

static const char* const CompileFailed = "ERROR::Shader compilation failed!\n";
static const char* const LinkFailed = "ERROR::Shader program link failed!\n";
static const char* const NotAShader = "ERROR: Not a shader! Possibly an allocation error.\n";
static const char* const NotAProgram
    = "ERROR: Not a shader program! Possibly an allocation error.\n";

// The action hands back its result through a by-reference capture, since the return value here is
// the printed text. It must not call StdoutOf itself: GoogleTest allows one capture of standard
// output at a time.
template<typename Action> static std::string StdoutOf(Action action)
{
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
}

// A compiled (or not) shader; a null text leaves it without any source.
static GLuint CompiledShader(GLenum type, const char* text)
{
    GLuint shader = glCreateShader(type);
    if (text) {
        // The null length array makes GL read up to the terminating null. GL copies the text
        // during the call, so a caller may pass the c_str() of a temporary.
        glShaderSource(shader, 1, &text, nullptr);
    }
    glCompileShader(shader);
    return shader;
}

// Each use of an undeclared name adds its own errors to the compiler's log.
static std::string ShaderWithUndeclaredNames(const std::string& names)
{
    // The names go straight into the body of main, so they must be whole statements with their
    // semicolons.
    return "#version 330 core\nvoid main()\n{\n" + names + "}\n";
}

class BuiltinShadersTest : public testing::Test {
protected:
    // GL keeps an error flag until it is read, so one left by earlier work would otherwise be
    // blamed on this test.
    void SetUp() override { DrainGlErrors(); }
    void TearDown() override { EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)); }
};

using CheckShaderCompiledTest = BuiltinShadersTest;

TEST_F(CheckShaderCompiledTest, ReturnsTheNameOfEachBuiltinShaderAndPrintsNothing)
{
    const struct {
        GLenum type;
        const char* text;
    } cases[] = {
        {GL_VERTEX_SHADER, BuiltinVertexShaderText},
        {GL_FRAGMENT_SHADER, BuiltinFragmentShaderText},
    };
    for (const auto& c : cases) {
        GLuint shader = CompiledShader(c.type, c.text);
        GLuint result = 0;
        EXPECT_EQ(StdoutOf([&] { result = CheckShaderCompiled(shader); }), "");
        EXPECT_EQ(result, shader);
        glDeleteShader(shader);
    }
}

TEST_F(CheckShaderCompiledTest, PrintsTheCompilerLogOfAFailedShaderAndReturns0)
{
    GLuint shader = CompiledShader(
        GL_FRAGMENT_SHADER, ShaderWithUndeclaredNames("   theUndeclared = 1;\n").c_str());
    const std::string log = ShaderLog(shader);
    ASSERT_NE(log, "");
    // Below the 511 characters that are printed at most, so the log must appear uncut.
    ASSERT_LT(log.size(), 511u);

    // Starts as a nonzero name, so the 0 expected below can only come from the call.
    GLuint result = shader;
    EXPECT_EQ(StdoutOf([&] { result = CheckShaderCompiled(shader); }), CompileFailed + log + "\n");
    EXPECT_EQ(result, 0u);
    glDeleteShader(shader);
}

// Mesa fails a compile without any source and leaves the log empty.
TEST_F(CheckShaderCompiledTest, PrintsNothingBetweenTheLineFeedsForAnEmptyLog)
{
    GLuint shader = CompiledShader(GL_VERTEX_SHADER, nullptr);
    GLint logLength = -1;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
    ASSERT_EQ(logLength, 0);

    GLuint result = shader;
    EXPECT_EQ(
        StdoutOf([&] { result = CheckShaderCompiled(shader); }), std::string(CompileFailed) + "\n");
    EXPECT_EQ(result, 0u);
    glDeleteShader(shader);
}

TEST_F(CheckShaderCompiledTest, ReportsANameThatIsNotAShader)
{
    GLuint program = glCreateProgram();
    // Three ways to be wrong: the reserved name 0, a live object of the other kind, and a number
    // this test never created.
    const GLuint names[] = {0, program, 4711};
    for (GLuint name : names) {
        GLuint result = 1;
        EXPECT_EQ(StdoutOf([&] { result = CheckShaderCompiled(name); }), NotAShader) << name;
        EXPECT_EQ(result, 0u);
    }
    glDeleteProgram(program);
}

// The log's reported length counts its terminating null: a log of 511
// characters fits the 512-character buffer whole, one more is cut.
TEST_F(CheckShaderCompiledTest, PrintsALogOf511CharactersWholeAndCutsLongerOnes)
{
    // The log grows by one character for each character of the name.
    auto withNameOfLength = [](std::string::size_type length) {
        return ShaderWithUndeclaredNames("   " + std::string(length, 'x') + " = 1;\n");
    };
    GLuint probe = CompiledShader(GL_VERTEX_SHADER, withNameOfLength(1).c_str());
    const std::string::size_type logForName1 = ShaderLog(probe).size();
    glDeleteShader(probe);
    // Keeps the unsigned subtractions below from wrapping. If the log for a one-letter name had 60
    // characters, a name of 1 + 511 - 60 = 452 letters would add 451 and give exactly 511.
    ASSERT_LT(logForName1, 511u);

    std::string manyErrors;
    for (int i = 0; i < 40; ++i) {
        manyErrors += "   theUndeclared" + std::to_string(i) + " = 1;\n";
    }
    const std::string texts[] = {
        withNameOfLength(1 + 511 - logForName1),
        withNameOfLength(1 + 512 - logForName1),
        ShaderWithUndeclaredNames(manyErrors),
    };
    std::vector<std::string::size_type> logSizes;
    for (const std::string& text : texts) {
        GLuint shader = CompiledShader(GL_VERTEX_SHADER, text.c_str());
        const std::string log = ShaderLog(shader);
        logSizes.push_back(log.size());
        EXPECT_EQ(StdoutOf([&] { CheckShaderCompiled(shader); }),
            CompileFailed + log.substr(0, 511) + "\n")
            << "log of " << log.size() << " characters";
        glDeleteShader(shader);
    }
    // Proves that the texts really hit the limit; without these sizes the loop would pass even if
    // no log came near it.
    EXPECT_EQ(logSizes[0], 511u);
    EXPECT_EQ(logSizes[1], 512u);
    EXPECT_GT(logSizes[2], 2000u);
}

using CheckProgramLinkedTest = BuiltinShadersTest;

TEST_F(CheckProgramLinkedTest, ReportsANameThatIsNotAProgram)
{
    GLuint shader = glCreateShader(GL_VERTEX_SHADER);
    const GLuint names[] = {0, shader, 4711};
    for (GLuint name : names) {
        GLuint result = 1;
        EXPECT_EQ(StdoutOf([&] { result = CheckProgramLinked(name); }), NotAProgram) << name;
        EXPECT_EQ(result, 0u);
    }
    glDeleteShader(shader);
}

using CompileAndLinkTest = BuiltinShadersTest;

// The attached shaders must be flagged for deletion, so that they go when
// the program goes.
static void ExpectShadersDeletedWithProgram(GLuint program)
{
    GLsizei count = 0;
    // Has room for more than the two expected, so an extra attached shader shows in the count.
    GLuint shaders[4] = {};
    glGetAttachedShaders(program, 4, &count, shaders);
    ASSERT_EQ(count, 2);
    for (GLsizei i = 0; i < count; ++i) {
        GLint flagged = GL_FALSE;
        glGetShaderiv(shaders[i], GL_DELETE_STATUS, &flagged);
        EXPECT_EQ(flagged, GL_TRUE);
    }
    // Deleting the program detaches its shaders, and those already flagged then go at once; an
    // unflagged one would survive and fail the check below.
    glDeleteProgram(program);
    for (GLsizei i = 0; i < count; ++i) {
        EXPECT_FALSE(glIsShader(shaders[i]));
    }
}

TEST_F(CompileAndLinkTest, BuiltinTextsLinkSilentlyIntoTheProgramTheSceneExpects)
{
    GLuint program = 0;
    EXPECT_EQ(StdoutOf([&] { program = BuildBuiltinProgram(); }), "");
    ASSERT_TRUE(glIsProgram(program));
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);

    EXPECT_EQ(glGetAttribLocation(program, "vertPos"), 0);
    EXPECT_EQ(glGetAttribLocation(program, "vertColor"), 1);
    EXPECT_EQ(glGetAttribLocation(program, "vertTexCoord"), 2);
    // The linker picks this location, so only -1, meaning no such active uniform, is ruled out.
    EXPECT_GE(glGetUniformLocation(program, "theTextureMap"), 0);
    ExpectShadersDeletedWithProgram(program);
}

TEST_F(CompileAndLinkTest, ReportsALinkFailureWithItsLogAndStillReturnsTheProgram)
{
    // A missing main is an error of linking, not of compiling, so the output must hold the link
    // report alone.
    const char* vertexWithoutMain = "#version 330 core\nvoid helper()\n{\n}\n";
    GLuint program = 0;
    const std::string out = StdoutOf(
        [&] { program = CompileAndLinkShaders(vertexWithoutMain, BuiltinFragmentShaderText); });
    ASSERT_TRUE(glIsProgram(program));
    GLint linked = GL_TRUE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_FALSE);
    const std::string log = ProgramLog(program);
    EXPECT_NE(log, "");
    EXPECT_EQ(out, LinkFailed + log + "\n");
    ExpectShadersDeletedWithProgram(program);
}

// As with a driver that takes neither text: the vertex shader's report
// comes first, then the fragment shader's, then the link's.
TEST_F(CompileAndLinkTest, ReportsBothCompileFailuresInOrderThenTheLinkFailure)
{
    // The two unsupported versions differ so that the logs differ too; with equal logs, reports in
    // the wrong order would go unnoticed.
    const char* vertexText = "#version 998\nvoid main()\n{\n}\n";
    const char* fragmentText = "#version 999\nvoid main()\n{\n}\n";
    GLuint program = 0;
    const std::string out
        = StdoutOf([&] { program = CompileAndLinkShaders(vertexText, fragmentText); });
    ASSERT_TRUE(glIsProgram(program));

    // The builder returns only the program, so the same texts are compiled again here to get the
    // logs it should have printed.
    GLuint vertexShader = CompiledShader(GL_VERTEX_SHADER, vertexText);
    GLuint fragmentShader = CompiledShader(GL_FRAGMENT_SHADER, fragmentText);
    const std::string vertexLog = ShaderLog(vertexShader);
    const std::string fragmentLog = ShaderLog(fragmentShader);
    ASSERT_NE(vertexLog, fragmentLog);
    EXPECT_EQ(out,
        CompileFailed + vertexLog + "\n" + CompileFailed + fragmentLog + "\n" + LinkFailed
            + ProgramLog(program) + "\n");
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    ExpectShadersDeletedWithProgram(program);
}
