#include "GlShaderMgr.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// What an entry of ShaderList should hold after loading.
struct Entry {
    int32_t typeIndex;
    std::string blockName;
    std::string sourceText;
    uint64_t firstLine = 0; // the file line of the block's first line; 0: not checked
};

void ExpectEntries(const std::vector<Entry>& expected)
{
    const std::vector<ShdrInfo>& list = GlShaderMgr::ShaderList;
    ASSERT_EQ(list.size(), expected.size());
    for (size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        EXPECT_EQ(list[i].typeIndex, expected[i].typeIndex);
        EXPECT_EQ(list[i].blockName, expected[i].blockName);
        EXPECT_EQ(list[i].sourceText, expected[i].sourceText);
        EXPECT_EQ(list[i].glShader, 0u);
        if (expected[i].firstLine != 0) {
            EXPECT_EQ(list[i].firstLine, expected[i].firstLine);
            EXPECT_EQ(list[i].fileName, "blocks.glsl");
        }
    }
}

// Every case runs in a scratch directory of its own, with an empty list, and
// names its files relative to it as the program does.
class LoaderTest : public testing::Test {
protected:
    void SetUp() override
    {
        scratch = MakeScratchDir("shader_mgr.");
        home = std::filesystem::current_path();
        std::filesystem::current_path(scratch);
        GlShaderMgr::ShaderList.clear();
    }

    void TearDown() override
    {
        GlShaderMgr::ShaderList.clear();
        std::filesystem::current_path(home);
        std::filesystem::remove_all(scratch);
    }

    static void WriteFile(const char* name, const std::string& bytes)
    {
        std::ofstream(name, std::ios::binary) << bytes;
    }

    // Loads the file and returns what was written to standard error.
    static std::string Load(const char* name, bool& result)
    {
        testing::internal::CaptureStderr();
        result = GlShaderMgr::LoadShaderSource(name);
        return testing::internal::GetCapturedStderr();
    }

    std::filesystem::path scratch;
    std::filesystem::path home;
};

const std::string FromLoad = "GlShaderMgr::LoadShaderSource: ";
const std::string FromAllocate = "GlShaderMgr::AllocateShdrInfo: ";

std::string ErrorOnLine(int line, const char* file = "blocks.glsl")
{
    return "     Error on line " + std::to_string(line) + " of " + file + ".\n";
}

const std::string RefusedAsUtf16
    = FromLoad + "Shader source file blocks.glsl is UTF-16; save it as UTF-8.\n";

// ASCII text as Notepad's "Unicode" saves it: UTF-16, two bytes a character.
std::string Utf16(const std::string& text, bool bigEndian = false)
{
    std::string wide;
    for (char c : text) {
        wide += bigEndian ? "\0"s + c : c + "\0"s;
    }
    return wide;
}

struct LoadCase {
    const char* name;
    std::string fileText;
    bool result;
    std::string errorText;
    std::vector<Entry> entries;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const LoadCase& c, std::ostream* os)
{
    *os << c.name;
}

const LoadCase LoadCases[] = {
    {"TwoBlocksAmongNotes",
        "A note.\n#beginglsl vertexshader V\nvoid main() {}\n#endglsl\nbetween\n"
        "#beginglsl fragmentshader F\nline 1\nline 2\n#endglsl\nafter\n",
        true, "", {{0, "V", "void main() {}\n"}, {1, "F", "line 1\nline 2\n"}}},
    {"TypeWordsInAnyLetterCase",
        "#beginglsl VertexShader a\n#endglsl\n#beginglsl FRAGMENTSHADER b\n#endglsl\n"
        "#beginglsl geometryShader c\n#endglsl\n#beginglsl CodeBlock d\n#endglsl",
        true, "", {{0, "a", ""}, {1, "b", ""}, {2, "c", ""}, {3, "d", ""}}},
    {"EmptyFile", "", false, FromLoad + "File contained no #beginglsl line!\n" + ErrorOnLine(1),
        {}},
    {"NoBeginLineInFiveLines", "one\n\n#begin vertexshader X\n#BeginGLSL vertexshader Y\nfive\n",
        false, FromLoad + "File contained no #beginglsl line!\n" + ErrorOnLine(6), {}},
    {"UnclosedBlockKeepsItsLines", "#beginglsl vertexshader V\nline a\nline b\n", false,
        FromLoad + "Unexpected EOF encountered, missing #endglsl.\n" + ErrorOnLine(4),
        {{0, "V", "line a\nline b\n"}}},
    {"LastLineWithoutLineFeedIsALine", "#beginglsl vertexshader V\nlast", false,
        FromLoad + "Unexpected EOF encountered, missing #endglsl.\n" + ErrorOnLine(3),
        {{0, "V", "last\n"}}},
    {"BeginInsideBlock", "#beginglsl vertexshader V\nx\n  #beginglsl fragmentshader F\n#endglsl\n",
        false, FromLoad + "Unexpected #beginglsl while reading source code.\n" + ErrorOnLine(3),
        {{0, "V", "x\n"}}},
    {"EndOutsideBlock", "note\n#endglsl\n#beginglsl vertexshader V\n#endglsl\n", false,
        FromLoad + "Unexpected #endglsl encountered.\n" + ErrorOnLine(2), {}},
    {"InvalidTypeShownLowerCased", "\n#beginglsl Vertex V\n#endglsl\n", false,
        FromAllocate + "Invalid shader type name `vertex'.\n" + ErrorOnLine(2), {}},
    {"OnlyAsciiLettersLowerCased", "#beginglsl VERTEXSHAD\xC3\x89R V\n", false,
        FromAllocate + "Invalid shader type name `vertexshad\xC3\x89r'.\n" + ErrorOnLine(1), {}},
    {"MissingTypeWord", "#beginglsl\n", false,
        FromAllocate + "Invalid shader type name `'.\n" + ErrorOnLine(1), {}},
    {"EmptyNameAcceptedOnce",
        "#beginglsl vertexshader\n#endglsl\n#beginglsl fragmentshader\t\n#endglsl\n", false,
        FromAllocate + "Duplicated shader code block name `'.\n" + ErrorOnLine(3), {{0, "", ""}}},
    {"NameRepeatedUnderAnotherType",
        "#beginglsl vertexshader Same\n#endglsl\n#beginglsl fragmentshader Same\n", false,
        FromAllocate + "Duplicated shader code block name `Same'.\n" + ErrorOnLine(3),
        {{0, "Same", ""}}},
    {"TypeTestedBeforeName", "#beginglsl vertexshader N\n#endglsl\n#beginglsl PixelShader N\n",
        false, FromAllocate + "Invalid shader type name `pixelshader'.\n" + ErrorOnLine(3),
        {{0, "N", ""}}},
    {"NamesDifferingInCaseAreDistinct",
        "#beginglsl vertexshader Main\n#endglsl\n#beginglsl fragmentshader main\n#endglsl\n", true,
        "", {{0, "Main", ""}, {1, "main", ""}}},
    {"MarkersAreWordPrefixes", "#beginglslXYZ vertexshader V extra words\nbody\n#endglsl; more\n",
        true, "", {{0, "V", "body\n"}}},
    {"NearMissesAreTextInsideAndIgnoredOutside",
        "#BeginGLSL vertexshader X\n#begin vertexshader Y\n#beginglsl vertexshader V\n"
        "#BEGINGLSL a b\n#endGLSL\n#end\n#endgls\n x #endglsl\n#endglsl\n",
        true, "", {{0, "V", "#BEGINGLSL a b\n#endGLSL\n#end\n#endgls\n x #endglsl\n"}}},
    {"AnyWhiteSpaceSeparatesWords", " \t#beginglsl\tfragmentshader\v\fName\r extra\n\f\v#endglsl\n",
        true, "", {{1, "Name", ""}}},
    // A Ctrl-Z would end a file read in text mode on Windows.
    {"BlockLinesKeptByteForByte",
        "#beginglsl vertexshader V\n\n   indented  \t\n\ttab\na\0b\x1A\n\n#endglsl\n"s, true, "",
        {{0, "V", "\n   indented  \t\n\ttab\na\0b\x1A\n\n"s}}},
    {"CrLfLineEnds", "#beginglsl vertexshader V\r\nline\r\n\r\n#endglsl\r\n", true, "",
        {{0, "V", "line\n\n"}}},
    {"OnlyACrRightBeforeLfIsALineEnd",
        "#beginglsl vertexshader V\r\nmid\rdle\r\r\n#endglsl\r\n#beginglsl fragmentshader F\r\n"
        "end\r",
        false, FromLoad + "Unexpected EOF encountered, missing #endglsl.\n" + ErrorOnLine(6),
        {{0, "V", "mid\rdle\r\n"}, {1, "F", "end\r\n"}}},
    {"ErrorOnLineNineKeepsEarlierBlocks",
        "#beginglsl vertexshader A\na\n#endglsl\n#beginglsl fragmentshader B\nb\n#endglsl\n"
        "#beginglsl geometryshader C\nc\n#beginglsl codeblock D\n#endglsl\n",
        false, FromLoad + "Unexpected #beginglsl while reading source code.\n" + ErrorOnLine(9),
        {{0, "A", "a\n"}, {1, "B", "b\n"}, {2, "C", "c\n"}}},
    // Each block knows the file line of its first line, so that the
    // driver's line numbers, which count from there, can be found.
    {"FirstLineOfEachBlock",
        "note\n#beginglsl vertexshader V\na\nb\n#endglsl\n\n#beginglsl fragmentshader F\n"
        "#endglsl\r\n#beginglsl geometryshader G\r\nc\r\n",
        false, FromLoad + "Unexpected EOF encountered, missing #endglsl.\n" + ErrorOnLine(11),
        {{0, "V", "a\nb\n", 3}, {1, "F", "", 8}, {2, "G", "c\n", 10}}},
    // Windows editors start UTF-8 files with a byte-order mark; only the
    // file's first three bytes are one.
    {"Utf8ByteOrderMarkIsSkipped",
        "\xEF\xBB\xBF#beginglsl vertexshader V\n\xEF\xBB\xBFkept\n#endglsl\n", true, "",
        {{0, "V", "\xEF\xBB\xBFkept\n", 2}}},
    {"Utf8ByteOrderMarkKeepsTheLineNumbers", "\xEF\xBB\xBFnote\n#endglsl\n", false,
        FromLoad + "Unexpected #endglsl encountered.\n" + ErrorOnLine(2), {}},
    {"Utf16LittleEndianRefused",
        "\xFF\xFE"s + Utf16("#beginglsl vertexshader V\r\nx\r\n#endglsl\r\n"), false,
        RefusedAsUtf16, {}},
    {"Utf16BigEndianRefused", "\xFE\xFF"s + Utf16("#beginglsl vertexshader V\n", true), false,
        RefusedAsUtf16, {}},
    {"Utf16WithoutByteOrderMarkRefused", Utf16("#beginglsl vertexshader V\nx\n#endglsl\n"), false,
        RefusedAsUtf16, {}},
    {"Utf16OfOneLineWithoutLineEndRefused", "\xFF\xFE"s, false, RefusedAsUtf16, {}},
    {"NulInTheFirstLineRefused", "note\0\n#beginglsl vertexshader V\n#endglsl\n"s, false,
        RefusedAsUtf16, {}},
};

class LoadShaderSourceCase : public LoaderTest, public testing::WithParamInterface<LoadCase> {};

TEST_P(LoadShaderSourceCase, ResultMessagesAndEntries)
{
    const LoadCase& c = GetParam();
    WriteFile("blocks.glsl", c.fileText);
    bool result = !c.result;
    EXPECT_EQ(Load("blocks.glsl", result), c.errorText);
    EXPECT_EQ(result, c.result);
    ExpectEntries(c.entries);
}

// Not "info": the macro's own function has a parameter of that name, which
// the lambda's would hide (MSVC's C4457 at /W4).
INSTANTIATE_TEST_SUITE_P(BlockFiles, LoadShaderSourceCase, testing::ValuesIn(LoadCases),
    [](const testing::TestParamInfo<LoadCase>& test) { return std::string(test.param.name); });

// What cannot be read is reported as what cannot be opened, never as bad
// content: a missing file, a folder by that name (which some systems open
// like a file and then fail to read), a file whose first read fails.
TEST_F(LoaderTest, UnreadableInputIsReportedAsAFailedOpenAlone)
{
    std::filesystem::create_directory("folder.glsl");
    std::vector<const char*> names = {"absent.glsl", "folder.glsl"};
#ifdef __linux__
    names.push_back("/proc/self/mem"); // opens, but reading at offset 0 fails
#endif
    for (const char* name : names) {
        SCOPED_TRACE(name);
        GlShaderMgr::ShaderList.assign({{0, "Kept", "text\n", 0}});
        bool result = true;
        EXPECT_EQ(
            Load(name, result), FromLoad + "Failed to open shader source file " + name + ".\n");
        EXPECT_FALSE(result);
        ExpectEntries({{0, "Kept", "text\n"}});
    }
}

// The duplicate check covers every entry of the list, however it got there.
TEST_F(LoaderTest, NamesPutInTheListByOthersAreTaken)
{
    GlShaderMgr::ShaderList.push_back({0, "Kept", "", 0});
    WriteFile("again.glsl", "#beginglsl fragmentshader New\n#endglsl\n#beginglsl codeblock Kept\n");
    bool result = true;
    EXPECT_EQ(Load("again.glsl", result),
        FromAllocate + "Duplicated shader code block name `Kept'.\n"
            + ErrorOnLine(3, "again.glsl"));
    EXPECT_FALSE(result);

    std::string typeWord = "codeblock";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(GlShaderMgr::AllocateShdrInfo(typeWord, "New"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
        FromAllocate + "Duplicated shader code block name `New'.\n");
    ExpectEntries({{0, "Kept", ""}, {1, "New", ""}});
}

// Every call appends to the one list: names stay unique across calls, and a
// call succeeds only when it added an entry of its own.
TEST_F(LoaderTest, LaterCallsAppendToTheSameList)
{
    WriteFile("first.glsl", "#beginglsl vertexshader A\na\n#endglsl\n");
    WriteFile("second.glsl", "#beginglsl fragmentshader B\nb\n#endglsl\n#beginglsl codeblock A\n");
    WriteFile("notes.glsl", "only notes\n");
    bool result = false;

    EXPECT_EQ(Load("first.glsl", result), "");
    EXPECT_TRUE(result);
    EXPECT_EQ(Load("second.glsl", result),
        FromAllocate + "Duplicated shader code block name `A'.\n" + ErrorOnLine(4, "second.glsl"));
    EXPECT_FALSE(result);
    EXPECT_EQ(Load("notes.glsl", result),
        FromLoad + "File contained no #beginglsl line!\n" + ErrorOnLine(2, "notes.glsl"));
    EXPECT_FALSE(result);
    ExpectEntries({{0, "A", "a\n"}, {1, "B", "b\n"}});
}

TEST_F(LoaderTest, AllocateShdrInfoLowerCasesTheCallersWord)
{
    std::string typeWord = "GeometryShader";
    testing::internal::CaptureStderr();
    EXPECT_TRUE(GlShaderMgr::AllocateShdrInfo(typeWord, "G"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(typeWord, "geometryshader");
    ExpectEntries({{2, "G", ""}});
}

} // namespace
