#pragma once

#include "QuiltworkGl.h"

#include <cstdint>
#include <string>
#include <vector>

// One block of a GLSL block file.
struct ShdrInfo {
    int32_t typeIndex = 0; // index into GlShaderMgr::ShaderTypeNames
    std::string blockName;
    std::string sourceText; // the block's lines, each ended by one '\n'
    GLuint glShader = 0; // the entry's compiled shader object while it has one
    std::string fileName {}; // the block file it was read from
    uint64_t firstLine = 0; // line of that file that holds the block's first line
};

// Reads GLSL sources from a file of named blocks and links them into one
// program. Static only: the program keeps a single list for its one build.
//
// A block file holds one or more blocks, with notes between them:
//
//     #beginglsl vertexshader MyVertexShader
//     ...GLSL lines...
//     #endglsl
//
// The type word is one of ShaderTypeNames, in any letter case; block names
// are unique and case-sensitive. The file is read as bytes: UTF-8, with or
// without a byte-order mark, while UTF-16 is refused. Every failure is
// written to standard error.
class GlShaderMgr {
public:
    GlShaderMgr() = delete;

    // Appends the blocks of the file to ShaderList. False after any error;
    // the blocks read before it stay in the list.
    static bool LoadShaderSource(const char* fileName);

    // Appends an empty entry; lower-cases typeWord in place to look it up.
    static bool AllocateShdrInfo(std::string& typeWord, const std::string& blockName);

    // Compiles every entry of ShaderList and links them into one program.
    // Returns the program's name, or 0 after a failure. Needs a current
    // context and GLEW's entry points.
    static GLuint CompileAndLinkAll();

    // Links the shaders, in array order, when each is compiled and no two are
    // of one kind. Returns the linked program's name, or 0.
    static GLuint check_ok_to_link(int32_t count, const GLuint* shaders);

    // Returns shader when it compiled, 0 after writing why it did not.
    static GLuint check_compile_status(GLuint shader);

    static const std::vector<std::string> ShaderTypeNames; // lower case
    static const std::vector<GLenum> ShaderTypeGlEnums; // kind of each compilable type
    static std::vector<ShdrInfo> ShaderList;
    static std::vector<GLuint> ProgramList; // every program linked so far
};
