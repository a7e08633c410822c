#include "BlockFileProgram.h"
#include "WebDemo.h"

// After a lost context the file is read and built again.
static GLuint BuildProgramFromBlockFile()
{
    return BuildBlockFileProgram("Brindlewick.glsl");
}

int main()
{
    return RunWebDemo("Quiltwork", BuildProgramFromBlockFile);
}
