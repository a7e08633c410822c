#include "Demo.h"
#include "GlShaderMgr.h"

static GLuint BuildProgramFromBlockFile()
{
    GlShaderMgr::LoadShaderSource("Brindlewick.glsl");
    return GlShaderMgr::CompileAndLinkAll();
}

int main()
{
    return RunDemo("Quiltwork", BuildProgramFromBlockFile);
}
