#include "BlockFileProgram.h"

#include "GlShaderMgr.h"

GLuint BuildBlockFileProgram(const char* fileName)
{
    GlShaderMgr::ShaderList.clear();
    GlShaderMgr::LoadShaderSource(fileName);
    return GlShaderMgr::CompileAndLinkAll();
}
