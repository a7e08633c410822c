#include "BuiltinShaders.h"
#include "DemoLoop.h"

// Its shaders are part of the program: nothing to reload.
static GLuint BuildProgram(bool /*reload*/)
{
    return BuildBuiltinProgram();
}

int main()
{
    return RunDemo({"Brindlewick", BuildProgram, nullptr});
}
