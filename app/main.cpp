#include "BlockFileProgram.h"
#include "DesktopDemo.h"

static const char* const BlockFile = "Brindlewick.glsl";

static GLuint BuildProgramFromBlockFile()
{
    return BuildBlockFileProgram(BlockFile);
}

int main()
{
    return RunDemo("Quiltwork", BuildProgramFromBlockFile, BlockFile);
}
