/*
 * Runs the program's tests within one shared GL context.
 */
#include "GlTestContext.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new GlTestContext);
    // GoogleTest owns the environment; if its SetUp fails, no test runs.
    return RUN_ALL_TESTS();
}
