#include "GlShaderMgr.h"
#include "WebDemo.h"

// Each build starts from an empty shader list, as a new run of the desktop
// program does: after a lost context the file is read and built again.
static GLuint BuildProgramFromBlockFile()
{
    GlShaderMgr::ShaderList.clear();
    GlShaderMgr::ProgramList.clear();
    GlShaderMgr::LoadShaderSource("Brindlewick.glsl");
    return GlShaderMgr::CompileAndLinkAll();
}

int main()
{
    return RunWebDemo("Quiltwork", BuildProgramFromBlockFile);
}
