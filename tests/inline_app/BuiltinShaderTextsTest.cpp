#include "BuiltinShaders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The texts are compared with what the shaders must say, byte for byte: an
// editor that turns a tab into spaces or trims a line must fail here.

static std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    for (std::string::size_type end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1) {
        lines.push_back(text.substr(start, end - start));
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

TEST(BuiltinShaderTexts, VertexTextHas12LinesAnd563CharactersWithNoFinalLineFeed)
{
    const std::string text = BuiltinVertexShaderText;
    EXPECT_EQ(text.size(), 563u);
    EXPECT_EQ(SplitLines(text).size(), 12u);
    EXPECT_NE(text.back(), '\n');
    EXPECT_TRUE(OnlyTextCharacters(text));
}

TEST(BuiltinShaderTexts, FragmentTextHas9LinesAnd394CharactersWithAFinalLineFeed)
{
    const std::string text = BuiltinFragmentShaderText;
    EXPECT_EQ(text.size(), 394u);
    EXPECT_EQ(SplitLines(text).size(), 9u);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_TRUE(OnlyTextCharacters(text));
}

TEST(BuiltinShaderTexts, VertexLinesKeepTheirTabsAndTrailingSpaces)
{
    const std::vector<std::string> lines = SplitLines(BuiltinVertexShaderText);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], "#version 330 core");
    EXPECT_EQ(lines[1],
        "layout (location = 0) in vec3 vertPos;\t      // Position in attribute location 0 ");
    EXPECT_EQ(lines[4], "out vec3 theColor;\t\t\t\t\t// output a color to the fragment shader");
    EXPECT_EQ(lines[10], "   theTexCoord = vertTexCoord; ");
    EXPECT_EQ(lines[11], "}");
}

TEST(BuiltinShaderTexts, FragmentLinesKeepTheirTabsAndTrailingSpaces)
{
    const std::vector<std::string> lines = SplitLines(BuiltinFragmentShaderText);
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "#version 330 core");
    EXPECT_EQ(
        lines[1], "in vec3 theColor;\t\t// Color value came from the vertex shader (smoothed) ");
    EXPECT_EQ(lines[2],
        "in vec2 theTexCoord;\t// Texture coordinates (interpolated from vertex shader) ");
    EXPECT_EQ(lines[4], "out vec4 FragColor;\t// Color that will be used for the fragment");
    EXPECT_EQ(lines[8], "}");
}
