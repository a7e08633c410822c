#include "BuiltinShaders.h"
#include "DesktopDemo.h"

int main()
{
    return RunDemo("Brindlewick", BuildBuiltinProgram, nullptr);
}
