/*
 * Rewrites a shader's version line for WebGL 2, walking down from the top past blank lines and
 * line comments; any other line met first ends the search and the text is returned unchanged.
 */
#include "EsslSource.h"

#include <algorithm>

namespace {

constexpr std::string_view Blanks = " \t\r\f\v";

// Nothing but white space, or a line comment: what may come before the
// "#version" line.
bool IsBlankOrComment(std::string_view line)
{
    const size_t start = line.find_first_not_of(Blanks);
    return start == std::string_view::npos || line.substr(start, 2) == "//";
}

bool IsVersionLine(std::string_view line)
{
    const size_t start = line.find_first_not_of(Blanks);
    return start != std::string_view::npos && line.substr(start, 8) == "#version";
}

} // namespace

std::string EsslFromDesktopGlsl(std::string_view text, bool fragmentShader)
{
    size_t lineStart = 0;
    int lineNumber = 1;
    while (lineStart < text.size()) {
        const size_t lineEnd = std::min(text.find('\n', lineStart), text.size());
        const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        if (IsVersionLine(line)) {
            std::string essl(text.substr(0, lineStart));
            essl += "#version 300 es";
            if (fragmentShader) {
                essl += "\nprecision highp float;\n#line " + std::to_string(lineNumber + 1);
            }
            // The rest starts with the old line's own newline, which ends the directive written
            // last.
            essl += text.substr(lineEnd);
            return essl;
        }
        if (!IsBlankOrComment(line)) {
            break;
        }
        lineStart = lineEnd + 1;
        ++lineNumber;
    }
    return std::string(text);
}
