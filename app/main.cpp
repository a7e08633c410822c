#include "BlockFileProgram.h"
#include "Demo.h"

static const char* const BlockFile = "Brindlewick.glsl";

static GLuint BuildProgramFromBlockFile(bool reload)
{
    return BuildBlockFileProgram(
        BlockFile, reload ? BlockFileLoad::WholeFile : BlockFileLoad::BlocksRead);
}

int main()
{
    return RunDemo("Quiltwork", BuildProgramFromBlockFile, BlockFile);
}
