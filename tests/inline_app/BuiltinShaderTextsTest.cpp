#include "BuiltinShaders.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

// The texts are compared with what the shaders must say, byte for byte: an
// editor that turns a tab into spaces or trims a line must fail here.

static std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    std::string::size_type end;
    while ((end = text.find('\n', start)) != std::string::npos) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (start < text.size()) {
        lines.push_back(text.substr(start));
    }
    return lines;
}

static bool OnlyTextCharacters(const std::string& text)
{
    for (char c : text) {
        if (c != '\n' && c != '\t' && (c < ' ' || c > '~')) {
            return false;
        }
    }
    return true;
}

namespace {

// What each text must be: its size, its line count, whether it ends in a
// line feed, and lines that keep tabs and trailing spaces (by index).
struct ShaderText {
    const char* name;
    const char* text;
    size_t size;
    size_t lineCount;
    bool finalLineFeed;
    std::vector<std::pair<size_t, std::string>> lines;
};

const ShaderText shaderTexts[] = {
    {"Vertex", BuiltinVertexShaderText, 563, 12, false,
        {
            {0, "#version 330 core"},
            {1,
                "layout (location = 0) in vec3 vertPos;\t      // Position in attribute location "
                "0 "},
            {4, "out vec3 theColor;\t\t\t\t\t// output a color to the fragment shader"},
            {10, "   theTexCoord = vertTexCoord; "},
            {11, "}"},
        }},
    {"Fragment", BuiltinFragmentShaderText, 394, 9, true,
        {
            {0, "#version 330 core"},
            {1, "in vec3 theColor;\t\t// Color value came from the vertex shader (smoothed) "},
            {2, "in vec2 theTexCoord;\t// Texture coordinates (interpolated from vertex shader) "},
            {4, "out vec4 FragColor;\t// Color that will be used for the fragment"},
            {8, "}"},
        }},
};

// Test names and failures name the text, not its bytes.
void PrintTo(const ShaderText& text, std::ostream* out)
{
    *out << text.name;
}

class BuiltinShaderTexts : public testing::TestWithParam<ShaderText> {};

TEST_P(BuiltinShaderTexts, HaveTheirSizeLinesAndFinalLineFeed)
{
    const ShaderText& expected = GetParam();
    const std::string text = expected.text;
    EXPECT_EQ(text.size(), expected.size);
    EXPECT_EQ(SplitLines(text).size(), expected.lineCount);
    EXPECT_EQ(text.back() == '\n', expected.finalLineFeed);
    EXPECT_TRUE(OnlyTextCharacters(text));
}

TEST_P(BuiltinShaderTexts, LinesKeepTheirTabsAndTrailingSpaces)
{
    const ShaderText& expected = GetParam();
    const std::vector<std::string> lines = SplitLines(expected.text);
    ASSERT_EQ(lines.size(), expected.lineCount);
    for (const auto& [index, line] : expected.lines) {
        EXPECT_EQ(lines[index], line) << "line " << index;
    }
}

INSTANTIATE_TEST_SUITE_P(Builtin, BuiltinShaderTexts, testing::ValuesIn(shaderTexts),
    [](const testing::TestParamInfo<ShaderText>& info) { return std::string(info.param.name); });

} // namespace
