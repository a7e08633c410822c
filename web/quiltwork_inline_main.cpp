/*
 * Starts the web demo with the built-in program's builder.
 */
#include "BuiltinShaders.h"
#include "WebDemo.h"

int main()
{
    // Passed uncalled, so the program can be built again after a lost context.
    return RunWebDemo("Brindlewick", BuildBuiltinProgram);
}
