#include "Demo.h"
#include "GlShaderMgr.h"

static const char* const BlockFile = "Brindlewick.glsl";

// Also run each time the block file is saved: the list of the last
// reading goes first.
static GLuint BuildProgramFromBlockFile()
{
    GlShaderMgr::ShaderList.clear();
    GlShaderMgr::LoadShaderSource(BlockFile);
    return GlShaderMgr::CompileAndLinkAll();
}

int main()
{
    return RunDemo("Quiltwork", BuildProgramFromBlockFile, BlockFile);
}
