// The browser build's GLSL translation is plain text work and is checked
// here, on the desktop; the pages' tests show WebGL 2 compiling the result.
#include "EsslSource.h"

#include <gtest/gtest.h>

namespace {

// Each row pairs a desktop GLSL text and its shader kind with the exact text expected back, and
// one loop runs them all through EsslFromDesktopGlsl.
struct Case {
    const char* name;
    const char* text;
    // True expects a precision line after the version line, since GLSL ES gives fragment shaders
    // no default precision for float.
    bool fragment;
    const char* expected;
};

const Case Cases[] = {
    {"vertex shader: only the version line changes", "#version 330 core\nvoid main() {}\n", false,
        "#version 300 es\nvoid main() {}\n"},
    {"fragment shader: precision, then the next line keeps its number",
        "#version 330 core\nout vec4 c;\n", true,
        "#version 300 es\nprecision highp float;\n#line 2\nout vec4 c;\n"},
    {"comments and blank lines before the version line stay, and count",
        "// note\n\n  #version 330\nx\n", true,
        "// note\n\n#version 300 es\nprecision highp float;\n#line 4\nx\n"},
    {"a version line ended by CR LF loses its CR with it", "#version 330 core\r\nx\r\n", false,
        "#version 300 es\nx\r\n"},
    {"a version line that is the whole text", "#version 330 core", true,
        "#version 300 es\nprecision highp float;\n#line 2"},
    {"no version line: handed on as it is", "void main() {}\n", true, "void main() {}\n"},
    {"a version line after code is not the text's version", "int a;\n#version 330 core\n", false,
        "int a;\n#version 330 core\n"},
    {"empty text", "", true, ""},
};

TEST(EsslFromDesktopGlsl, TableOfTexts)
{
    for (const Case& c : Cases) {
        // Names the row in a failure; EXPECT_EQ lets the later rows run.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EsslFromDesktopGlsl(c.text, c.fragment), c.expected);
    }
}

} // namespace
