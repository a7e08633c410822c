#pragma once

#include <GL/glew.h>

#include <string>
#include <vector>

// One block of a GLSL block file.
struct ShdrInfo {
    int32_t typeIndex = 0; // index into GlShaderMgr::ShaderTypeNames
    std::string blockName;
    std::string sourceText;
    GLuint glShader = 0;
};

// Reads GLSL sources from a file of named blocks and links them into one
// program. Static only: the program keeps a single list for its one build.
class GlShaderMgr {
public:
    GlShaderMgr() = delete;

    static bool LoadShaderSource(const char* fileName);
    static bool AllocateShdrInfo(std::string& typeWord, const std::string& blockName);
    static GLuint CompileAndLinkAll();
    static GLuint check_ok_to_link(int32_t count, const GLuint* shaders);
    static GLuint check_compile_status(GLuint shader);

    static const std::vector<std::string> ShaderTypeNames;
    static const std::vector<GLenum> ShaderTypeGlEnums;
    static std::vector<ShdrInfo> ShaderList;
    static std::vector<GLuint> ProgramList;
};
