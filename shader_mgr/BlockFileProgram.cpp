#include "BlockFileProgram.h"

#include "GlShaderMgr.h"

#include <utility>
#include <vector>

GLuint BuildBlockFileProgram(const char* fileName, BlockFileLoad load)
{
    GlShaderMgr::ShaderList.clear();
    const bool loaded = GlShaderMgr::LoadShaderSource(fileName);
    if (!loaded && load == BlockFileLoad::WholeFile) {
        return 0;
    }
    // The program this one replaces is deleted by the caller; a list that
    // kept every program built would grow by one deleted name per save.
    std::vector<GLuint> before = std::move(GlShaderMgr::ProgramList);
    GlShaderMgr::ProgramList.clear();
    const GLuint program = GlShaderMgr::CompileAndLinkAll();
    if (program == 0) {
        GlShaderMgr::ProgramList = std::move(before);
    }
    return program;
}
