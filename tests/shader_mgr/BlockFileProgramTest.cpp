/*
 * Writes block files into a scratch directory, builds each one and checks both the returned
 * program name and GlShaderMgr::ProgramList. The tests hand Build a text and a BlockFileLoad
 * value; Build writes the file, calls BuildBlockFileProgram and hands back its result. ProgramList
 * is static and outlives a test, so TearDown deletes the programs in it and empties it. A GL
 * context must be current before a test runs.
 */
#include "BlockFileProgram.h"
#include "GlShaderMgr.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// The build of a block file that start-up and every save use, against the
// real driver.

namespace {

const std::string Vertex = "#beginglsl vertexshader V\n"
                           "#version 330 core\n"
                           "layout (location = 0) in vec2 vertPos;\n"
                           "void main() { gl_Position = vec4(vertPos, 0.0, 1.0); }\n"
                           "#endglsl\n";
const std::string Fragment = "#beginglsl fragmentshader F\n"
                             "#version 330 core\n"
                             "out vec4 FragColor;\n"
                             "void main() { FragColor = vec4(1.0); }\n"
                             "#endglsl\n";
const std::string Whole = Vertex + Fragment;

class BuildBlockFileProgramTest : public testing::Test {
protected:
    void SetUp() override
    {
        dir = MakeScratchDir("block_file_program.");
        path = (dir / "blocks.glsl").string();
    }

    void TearDown() override
    {
        for (GLuint program : GlShaderMgr::ProgramList) {
            glDeleteProgram(program);
        }
        GlShaderMgr::ProgramList.clear();
        std::filesystem::remove_all(dir);
    }

    GLuint Build(const std::string& text, BlockFileLoad load)
    {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the build opens it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        // Messages are captured only to keep them out of the test output; these tests judge the
        // program name and the list.
        testing::internal::CaptureStderr();
        const GLuint program = BuildBlockFileProgram(path.c_str(), load);
        testing::internal::GetCapturedStderr();
        return program;
    }

    std::filesystem::path dir;
    std::string path;
};

// Files that the loader stops reading with an error, after it has read
// enough of them to build a program.
struct PartlyLoaded {
    const char* name;
    std::string text;
};

// In each text both shader bodies are complete before the error comes. LastEndMissing drops the
// final 9 characters, the closing marker with its line feed.
const PartlyLoaded PartlyLoadedFiles[] = {
    {"StrayEndAtTheEnd", Whole + "#endglsl\n"},
    {"LastEndMissing", Whole.substr(0, Whole.size() - std::string("#endglsl\n").size())},
    {"UnknownTypeAfterTheBlocks", Whole + "#beginglsl fragmentshadr G\n#endglsl\n"},
};

TEST_F(BuildBlockFileProgramTest, ASaveMustLoadWholeWhereStartUpBuildsWhatWasRead)
{
    for (const PartlyLoaded& file : PartlyLoadedFiles) {
        SCOPED_TRACE(file.name);
        const std::vector<GLuint> before = GlShaderMgr::ProgramList;
        EXPECT_EQ(Build(file.text, BlockFileLoad::WholeFile), 0u);
        // From the second file on, the list already holds the previous file's program, so this
        // also shows that a refused load leaves an earlier entry in place.
        EXPECT_EQ(GlShaderMgr::ProgramList, before);
        const GLuint program = Build(file.text, BlockFileLoad::BlocksRead);
        EXPECT_NE(program, 0u);
        EXPECT_EQ(GlShaderMgr::ProgramList, std::vector<GLuint> {program});
    }
}

// The caller deletes the program a new one replaces: the list holds the
// latest program alone, and keeps it when a build fails.
TEST_F(BuildBlockFileProgramTest, ProgramListHoldsOnlyTheProgramInUse)
{
    GLuint inUse = 0;
    for (int save = 0; save < 5; ++save) {
        const GLuint program = Build(Whole, BlockFileLoad::WholeFile);
        ASSERT_NE(program, 0u);
        // On the first pass inUse is 0, which glDeleteProgram ignores.
        glDeleteProgram(inUse);
        inUse = program;
        EXPECT_EQ(GlShaderMgr::ProgramList, std::vector<GLuint> {inUse});
    }
    EXPECT_EQ(
        Build(Vertex + "#beginglsl fragmentshader F\nbroken\n#endglsl\n", BlockFileLoad::WholeFile),
        0u);
    EXPECT_EQ(GlShaderMgr::ProgramList, std::vector<GLuint> {inUse});
}

} // namespace
