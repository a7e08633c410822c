#include "BlockFileProgram.h"
#include "DemoLoop.h"

static const char* const BlockFile = "Brindlewick.glsl";

// Run again after each save of the block file, and in the browser when a
// lost context comes back.
static GLuint BuildProgramFromBlockFile(bool reload)
{
    return BuildBlockFileProgram(
        BlockFile, reload ? BlockFileLoad::WholeFile : BlockFileLoad::BlocksRead);
}

int main()
{
    return RunDemo({"Quiltwork", BuildProgramFromBlockFile, BlockFile});
}
