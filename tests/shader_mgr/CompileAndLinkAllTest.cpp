/*
 * Runs GlShaderMgr::CompileAndLinkAll, check_compile_status and check_ok_to_link on small shader
 * texts and compares return values, exact messages, list contents and the GL objects left alive.
 * The fixture records how many objects and programs exist, a test fills ShaderList and makes the
 * call under StderrOf, and ExpectList, ExpectLinked or ExpectNothingLeft then check the outcome
 * against that record. ShaderList and ProgramList are static and shared by all tests: the fixture
 * empties the first, but only notes the length of the second. Shaders that a test makes itself
 * must be accounted for when objects are counted.
 */
#include "GlShaderMgr.h"
#include "GlTestContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// These run against the real driver. The logs that the messages must carry
// are fetched from the driver itself, by compiling or linking the same texts
// again, and compared with what was printed.

namespace {

// Writes theColor as a vec3, the type FragmentText reads, so these two link.
const char* const VertexText = "#version 330 core\n"
                               "layout (location = 0) in vec2 vertPos;\n"
                               "out vec3 theColor;\n"
                               "void main()\n"
                               "{\n"
                               "    gl_Position = vec4(vertPos, 0.0, 1.0);\n"
                               "    theColor = vec3(1.0);\n"
                               "}\n";
const char* const FragmentText = "#version 330 core\n"
                                 "in vec3 theColor;\n"
                                 "out vec4 FragColor;\n"
                                 "void main()\n"
                                 "{\n"
                                 "    FragColor = vec4(theColor, 1.0);\n"
                                 "}\n";
// Reads no input, so it can follow GeometryText, which does not pass theColor on.
const char* const WhiteFragmentText = "#version 330 core\n"
                                      "out vec4 FragColor;\n"
                                      "void main()\n"
                                      "{\n"
                                      "    FragColor = vec4(1.0);\n"
                                      "}\n";
const char* const GeometryText = "#version 330 core\n"
                                 "layout (triangles) in;\n"
                                 "layout (triangle_strip, max_vertices = 3) out;\n"
                                 "void main()\n"
                                 "{\n"
                                 "    for (int i = 0; i < 3; ++i) {\n"
                                 "        gl_Position = gl_in[i].gl_Position;\n"
                                 "        EmitVertex();\n"
                                 "    }\n"
                                 "}\n";
// Compiles, but takes theColor as a vec4 where the vertex shader writes a vec3.
const char* const MismatchedFragmentText = "#version 330 core\n"
                                           "in vec4 theColor;\n"
                                           "out vec4 FragColor;\n"
                                           "void main()\n"
                                           "{\n"
                                           "    FragColor = theColor;\n"
                                           "}\n";
const char* const BrokenVertexText = "#version 330 core\n"
                                     "void main()\n"
                                     "{\n"
                                     "    gl_Position = undeclaredName;\n"
                                     "}\n";
const char* const BrokenGeometryText = "#version 330 core\nvoid main() { broken }\n";

// Values for typeIndex in a list entry. The first three stand for shader kinds that GL can
// compile; a code block has none and is refused.
const int32_t Vertex = 0, Fragment = 1, Geometry = 2, CodeBlock = 3;

// Returns only the captured text, so an action hands back its own result through a variable
// captured by reference or checks it inside the lambda.
template<typename Action> std::string StderrOf(Action action)
{
    testing::internal::CaptureStderr();
    action();
    return testing::internal::GetCapturedStderr();
}

// Returns the shader whether or not it compiled, and the caller must delete it. A null text leaves
// the shader without source, which makes the compile fail.
GLuint Compile(GLenum kind, const char* text)
{
    const GLuint shader = glCreateShader(kind);
    if (text) {
        glShaderSource(shader, 1, &text, nullptr);
    }
    glCompileShader(shader);
    return shader;
}

// The driver's log for compiling text, from a shader of the test's own.
std::string CompileLog(GLenum kind, const char* text)
{
    const GLuint shader = Compile(kind, text);
    // The log belongs to the shader object, so it is copied out before the deletion. With the
    // shader gone, the call also leaves the live count as it was.
    std::string log = ShaderLog(shader);
    glDeleteShader(shader);
    return log;
}

// The driver's log for linking the two texts, from a program of the test's own.
std::string LinkLog(const char* vertexText, const char* fragmentText)
{
    const GLuint vertex = Compile(GL_VERTEX_SHADER, vertexText);
    const GLuint fragment = Compile(GL_FRAGMENT_SHADER, fragmentText);
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    std::string log = ProgramLog(program);
    glDeleteProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return log;
}

// Mesa hands out shader and program names from 1 upwards, so probing the low
// names finds every such object alive; comparing counts before and after a
// call shows what the call left behind.
int LiveShadersAndPrograms()
{
    // A shader flagged for deletion but still attached to a program counts as alive, since
    // glIsShader stays true for it. Names from 4096 up are not seen.
    int live = 0;
    for (GLuint name = 1; name < 4096; ++name) {
        live += glIsShader(name) || glIsProgram(name) ? 1 : 0;
    }
    return live;
}

// Serves both to fill ShaderList and to state what it should hold afterwards. It has no field for
// the shader object, because SetList stores 0 and ExpectList expects 0.
struct Entry {
    int32_t typeIndex;
    const char* blockName;
    std::string sourceText;
};

// SetUp takes the baselines that the Expect helpers compare with. Objects a test creates after
// that must be gone again by the time a helper counts, as those made by CompileLog and LinkLog
// are.
class CompileAndLinkAllTest : public testing::Test {
protected:
    void SetUp() override
    {
        GlShaderMgr::ShaderList.clear();
        DrainGlErrors();
        liveBefore = LiveShadersAndPrograms();
        // ProgramList is not emptied between tests, and the names of programs that ExpectLinked
        // has deleted stay in it. Hence the checks compare its length with this value instead of
        // expecting a fixed one.
        programsBefore = GlShaderMgr::ProgramList.size();
    }

    void TearDown() override { GlShaderMgr::ShaderList.clear(); }

    static void SetList(const std::vector<Entry>& entries)
    {
        // Appends without clearing, so a test that sets a second list must empty the first one
        // itself.
        for (const Entry& e : entries) {
            GlShaderMgr::ShaderList.push_back({e.typeIndex, e.blockName, e.sourceText, 0});
        }
    }

    // Each entry keeps its type and name, has the text given (empty after a
    // clean-up) and holds no shader object.
    static void ExpectList(const std::vector<Entry>& entries)
    {
        const std::vector<ShdrInfo>& list = GlShaderMgr::ShaderList;
        // Ends this helper on a mismatch, which keeps the loop from indexing past the shorter
        // list; the calling test goes on.
        ASSERT_EQ(list.size(), entries.size());
        for (size_t i = 0; i < list.size(); ++i) {
            SCOPED_TRACE(entries[i].blockName);
            EXPECT_EQ(list[i].typeIndex, entries[i].typeIndex);
            EXPECT_EQ(list[i].blockName, entries[i].blockName);
            EXPECT_EQ(list[i].sourceText, entries[i].sourceText);
            EXPECT_EQ(list[i].glShader, 0u);
        }
    }

    // A failed call appends no program and leaves no shader or program
    // object behind.
    void ExpectNothingLeft()
    {
        EXPECT_EQ(GlShaderMgr::ProgramList.size(), programsBefore);
        EXPECT_EQ(LiveShadersAndPrograms(), liveBefore);
    }

    // The program is linked and recorded, its shaders are the given kinds and
    // already flagged for deletion, so deleting the program frees everything.
    void ExpectLinked(GLuint program, std::vector<GLint> kinds)
    {
        ASSERT_NE(program, 0u);
        ASSERT_TRUE(glIsProgram(program));
        EXPECT_EQ(GlShaderMgr::ProgramList.size(), programsBefore + 1);
        EXPECT_EQ(GlShaderMgr::ProgramList.back(), program);

        // Room for 8 names; the programs checked here have two or three shaders.
        GLuint attached[8] = {};
        GLsizei count = 0;
        glGetAttachedShaders(program, 8, &count, attached);
        std::vector<GLint> attachedKinds;
        for (GLsizei i = 0; i < count; ++i) {
            GLint kind = 0, deleted = GL_FALSE;
            glGetShaderiv(attached[i], GL_SHADER_TYPE, &kind);
            // Deleting an attached shader only flags it, and GL frees it once no program holds it.
            // A set flag therefore shows that the manager has already given up its own hold.
            glGetShaderiv(attached[i], GL_DELETE_STATUS, &deleted);
            attachedKinds.push_back(kind);
            EXPECT_TRUE(deleted) << "shader " << attached[i];
        }
        // GL promises no order for attached shaders, so both lists are sorted before the
        // comparison.
        std::sort(attachedKinds.begin(), attachedKinds.end());
        std::sort(kinds.begin(), kinds.end());
        EXPECT_EQ(attachedKinds, kinds);

        // Deleting the program detaches its flagged shaders and so frees them too. One left
        // unflagged would keep the count above liveBefore.
        glDeleteProgram(program);
        EXPECT_EQ(LiveShadersAndPrograms(), liveBefore);
    }

    int liveBefore = 0;
    size_t programsBefore = 0;
};

TEST_F(CompileAndLinkAllTest, LinksAVertexAndFragmentPair)
{
    SetList({{Vertex, "V", VertexText}, {Fragment, "F", FragmentText}});
    GLuint program = 0;
    EXPECT_EQ(StderrOf([&] { program = GlShaderMgr::CompileAndLinkAll(); }), "");
    // The source texts are gone after a successful build, while types and names stay.
    ExpectList({{Vertex, "V", ""}, {Fragment, "F", ""}});
    ExpectLinked(program, {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER});
}

TEST_F(CompileAndLinkAllTest, LinksAGeometryShaderBetweenTheOthers)
{
    // The fragment shader has to be the one without inputs: the geometry shader stands between it
    // and the vertex shader and writes no theColor.
    SetList({{Vertex, "V", VertexText}, {Geometry, "G", GeometryText},
        {Fragment, "F", WhiteFragmentText}});
    GLuint program = 0;
    EXPECT_EQ(StderrOf([&] { program = GlShaderMgr::CompileAndLinkAll(); }), "");
    ExpectList({{Vertex, "V", ""}, {Geometry, "G", ""}, {Fragment, "F", ""}});
    ExpectLinked(program, {GL_VERTEX_SHADER, GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER});
}

// The first failure ends the walk: the broken geometry block after it would
// add a message of its own if it were compiled.
TEST_F(CompileAndLinkAllTest, CompileErrorGivesTheLogAndTheBlockName)
{
    const std::string log = CompileLog(GL_VERTEX_SHADER, BrokenVertexText);
    ASSERT_NE(log, "");
    // The fragment block compiles before the broken one is reached, so its shader too must be
    // deleted when the call fails.
    const std::vector<Entry> entries = {{Fragment, "F", FragmentText},
        {Vertex, "Broken", BrokenVertexText}, {Geometry, "AlsoBroken", BrokenGeometryText}};
    SetList(entries);
    // Starts at 1 so that the 0 expected below can come only from the call.
    GLuint program = 1;
    EXPECT_EQ(StderrOf([&] { program = GlShaderMgr::CompileAndLinkAll(); }),
        "GlShaderMgr compilation::Shader compilation failed!\n" + log
            + "\n    Above error from compiling Broken.\n");
    EXPECT_EQ(program, 0u);
    // After a compile failure the entries keep their source texts, unlike after a failed link.
    ExpectList(entries);
    ExpectNothingLeft();
}

// The driver counts from the block's first line; a block read from a file
// also says where that line is.
TEST_F(CompileAndLinkAllTest, CompileErrorOfABlockFromAFileNamesItsPlace)
{
    const std::string log = CompileLog(GL_VERTEX_SHADER, BrokenVertexText);
    ASSERT_NE(log, "");
    GlShaderMgr::ShaderList.push_back({Vertex, "Broken", BrokenVertexText, 0, "blocks.glsl", 15});
    EXPECT_EQ(StderrOf([] { GlShaderMgr::CompileAndLinkAll(); }),
        "GlShaderMgr compilation::Shader compilation failed!\n" + log
            + "\n    Above error from compiling Broken.\n"
              "    Line 1 of Broken is line 15 of blocks.glsl.\n");
    ExpectNothingLeft();
}

TEST_F(CompileAndLinkAllTest, CodeBlockFirstStopsBeforeAnyCompile)
{
    // The broken vertex block would add a compile message if it were reached, so the single
    // message expected shows that the walk ended at the code block.
    const std::vector<Entry> entries
        = {{CodeBlock, "Common", "float twice(float x);\n"}, {Vertex, "Broken", BrokenVertexText}};
    SetList(entries);
    GLuint program = 1;
    EXPECT_EQ(StderrOf([&] { program = GlShaderMgr::CompileAndLinkAll(); }),
        "GlShaderMgr::CompileAndLinkAll: Cannot compile a code block.\n");
    EXPECT_EQ(program, 0u);
    ExpectList(entries);
    ExpectNothingLeft();
}

TEST_F(CompileAndLinkAllTest, CodeBlockIsReachedAfterTheBlocksBeforeIt)
{
    // Here a vertex shader already exists when the code block is met, and it must be deleted. The
    // code block's empty text shows that its type alone leads to the refusal.
    const std::vector<Entry> goodFirst
        = {{Vertex, "V", VertexText}, {CodeBlock, "Common", ""}, {Fragment, "F", FragmentText}};
    SetList(goodFirst);
    EXPECT_EQ(StderrOf([] { EXPECT_EQ(GlShaderMgr::CompileAndLinkAll(), 0u); }),
        "GlShaderMgr::CompileAndLinkAll: Cannot compile a code block.\n");
    ExpectList(goodFirst);
    ExpectNothingLeft();

    GlShaderMgr::ShaderList.clear();
    // With the order reversed, the compile error comes first and the code block is not reached, so
    // its message must be absent.
    SetList({{Vertex, "Broken", BrokenVertexText}, {CodeBlock, "Common", ""}});
    const std::string stderrText
        = StderrOf([] { EXPECT_EQ(GlShaderMgr::CompileAndLinkAll(), 0u); });
    EXPECT_EQ(stderrText.find("Cannot compile a code block"), std::string::npos) << stderrText;
    EXPECT_NE(stderrText.find("    Above error from compiling Broken.\n"), std::string::npos);
}

TEST_F(CompileAndLinkAllTest, TwoShadersOfOneKindAreNotLinked)
{
    SetList(
        {{Vertex, "V1", VertexText}, {Vertex, "V2", VertexText}, {Fragment, "F", FragmentText}});
    GLuint program = 1;
    EXPECT_EQ(StderrOf([&] { program = GlShaderMgr::CompileAndLinkAll(); }),
        "GlShaderMgr::check_ok_to_link: Cannot link with two shaders of the same type!\n");
    EXPECT_EQ(program, 0u);
    // Both vertex blocks compile and the refusal comes only at the link step. By then the texts
    // have been emptied, although the call returns 0.
    ExpectList({{Vertex, "V1", ""}, {Vertex, "V2", ""}, {Fragment, "F", ""}});
    ExpectNothingLeft();
}

TEST_F(CompileAndLinkAllTest, LinkFailureGivesTheLinkersLog)
{
    const std::string log = LinkLog(VertexText, MismatchedFragmentText);
    ASSERT_NE(log, "");
    SetList({{Vertex, "V", VertexText}, {Fragment, "F", MismatchedFragmentText}});
    GLuint program = 1;
    EXPECT_EQ(StderrOf([&] { program = GlShaderMgr::CompileAndLinkAll(); }),
        "GlShaderMgr linking: Shader program link failed!\n" + log + "\n");
    EXPECT_EQ(program, 0u);
    // Both blocks compile on their own, so the texts are already emptied when the link fails.
    ExpectList({{Vertex, "V", ""}, {Fragment, "F", ""}});
    ExpectNothingLeft();
}

TEST_F(CompileAndLinkAllTest, EmptyListHasNothingToCompile)
{
    GLuint program = 1;
    EXPECT_EQ(StderrOf([&] { program = GlShaderMgr::CompileAndLinkAll(); }),
        "GlShaderMgr::CompileAndLinkAll: No shaders to compile.\n");
    EXPECT_EQ(program, 0u);
    ExpectNothingLeft();
    // An empty list must not lead to a GL call with invalid arguments; SetUp drained older errors,
    // so one found here would be new.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// An entry that already holds a shader object is neither compiled nor
// attached, not even a code block; the clean-up deletes its object.
TEST_F(CompileAndLinkAllTest, EntryHoldingAShaderIsPassedOverAndItsShaderDeleted)
{
    // Made after SetUp counted, so unless the call deletes it, the final count in ExpectLinked
    // comes out one too high.
    const GLuint own = Compile(GL_VERTEX_SHADER, VertexText);
    SetList({{CodeBlock, "Held", "not GLSL"}, {Vertex, "V", VertexText},
        {Fragment, "F", FragmentText}});
    // A nonzero glShader is what makes the manager pass the entry over; otherwise its code block
    // type would end the walk with an error.
    GlShaderMgr::ShaderList[0].glShader = own;
    GLuint program = 0;
    EXPECT_EQ(StderrOf([&] { program = GlShaderMgr::CompileAndLinkAll(); }), "");
    // The shader was not attached to any program, so deleting it takes effect at once.
    EXPECT_FALSE(glIsShader(own));
    ExpectList({{CodeBlock, "Held", ""}, {Vertex, "V", ""}, {Fragment, "F", ""}});
    ExpectLinked(program, {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER});
}

TEST(CheckCompileStatus, ReturnsTheShaderThatCompiled)
{
    const GLuint shader = Compile(GL_FRAGMENT_SHADER, FragmentText);
    EXPECT_EQ(StderrOf([&] { EXPECT_EQ(GlShaderMgr::check_compile_status(shader), shader); }), "");
    glDeleteShader(shader);
}

TEST(CheckCompileStatus, NameThatIsNotAShader)
{
    const GLuint program = glCreateProgram();
    // 0 is no object at all, while the program is a live object of the wrong kind; both must give
    // the same message.
    for (GLuint name : {0u, program}) {
        EXPECT_EQ(StderrOf([&] { EXPECT_EQ(GlShaderMgr::check_compile_status(name), 0u); }),
            "GlShaderMgr compilation: Not a shader! Possibly an allocation error.\n");
    }
    glDeleteProgram(program);
}

// A shader compiled without any source fails with an empty log.
TEST(CheckCompileStatus, EmptyLogLeavesNothingBetweenTheLineEnds)
{
    const GLuint shader = Compile(GL_VERTEX_SHADER, nullptr);
    // The expected text below holds only for an empty log, so the driver's own log is checked
    // first.
    ASSERT_EQ(ShaderLog(shader), "");
    EXPECT_EQ(StderrOf([&] { EXPECT_EQ(GlShaderMgr::check_compile_status(shader), 0u); }),
        "GlShaderMgr compilation::Shader compilation failed!\n\n");
    glDeleteShader(shader);
}

TEST(CheckOkToLink, RefusesAShaderThatIsNotCompiledBeforeMakingAProgram)
{
    const GLuint compiled = Compile(GL_VERTEX_SHADER, VertexText);
    const GLuint neverCompiled = glCreateShader(GL_FRAGMENT_SHADER);
    // Counted after the test's own two shaders were made, so an equal count later means that no
    // program was created and neither shader was deleted.
    const int liveBefore = LiveShadersAndPrograms();
    const size_t programsBefore = GlShaderMgr::ProgramList.size();
    // The valid shader stands first in the array, so the check has to look beyond it to find the
    // bad one: first an object that was never compiled, then the name 0.
    for (GLuint second : {neverCompiled, 0u}) {
        const GLuint shaders[] = {compiled, second};
        // The blank before the line feed is part of the message, which is compared exactly.
        EXPECT_EQ(StderrOf([&] { EXPECT_EQ(GlShaderMgr::check_ok_to_link(2, shaders), 0u); }),
            "GlShaderMgr::check_ok_to_link: Shader is not valid or did not compile. \n");
    }
    EXPECT_EQ(LiveShadersAndPrograms(), liveBefore);
    EXPECT_EQ(GlShaderMgr::ProgramList.size(), programsBefore);
    glDeleteShader(compiled);
    glDeleteShader(neverCompiled);
}

} // namespace
