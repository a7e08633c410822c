#pragma once

#include <string>
#include <string_view>

// A desktop GLSL 3.30 text as WebGL 2 takes it: its "#version" line becomes
// "#version 300 es" and a fragment shader gets a default float precision.
// A "#line" after the inserted line keeps the numbers in the compiler's log
// those of the original text. A text without a "#version" line as its first
// directive is handed on as it is.
std::string EsslFromDesktopGlsl(std::string_view text, bool fragmentShader);
