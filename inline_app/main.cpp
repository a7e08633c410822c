#include "BuiltinShaders.h"
#include "Demo.h"

int main()
{
    return RunDemo("Brindlewick", BuildBuiltinProgram, nullptr);
}
