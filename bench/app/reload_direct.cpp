// The cost of reloading a saved file directly, without the watcher: what
// quiltwork's frame loop does once a save has settled, from the start of
// the reload to the return of the swap of the frame that shows it. Each run
// first copies the next of two versions of the file into place (not timed),
// as bench/app/edit_loop.py saves them for the watched program.
//
// Usage: quiltwork_reload_direct RUNS PICTURE_A PICTURE_B BLOCK_FILE_A BLOCK_FILE_B
// in a folder holding the demo's data files, on an X display. Prints one
// line per run, tab-separated: "picture" or "block file", milliseconds.
#include "BlockFileProgram.h"
#include "Demo.h"
#include "Scene.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

const char* const BlockFile = "Brindlewick.glsl";
const int Square = 2; // WoodGrain.bmp

GLuint sceneProgram = 0;

void DrawAndSwap(GLFWwindow* window)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawFourSquares(sceneProgram);
    glfwSwapBuffers(window);
}

double MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

void Place(const char* from, const char* to)
{
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        fputs("usage: quiltwork_reload_direct RUNS PICTURE_A PICTURE_B BLOCK_FILE_A "
              "BLOCK_FILE_B\n",
            stderr);
        return 2;
    }
    const int runs = atoi(argv[1]);
    glfwInit();
    GLFWwindow* window = glfwCreateWindow(WindowWidth, WindowHeight, "Direct", nullptr, nullptr);
    if (!window) {
        fputs("no window\n", stderr);
        return 1;
    }
    glfwMakeContextCurrent(window);
    glewInit();
    glViewport(0, 0, WindowWidth, WindowHeight);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    sceneProgram = BuildBlockFileProgram(BlockFile);
    BuildSquareBuffers();
    LoadSquareTextures(sceneProgram);
    DrawAndSwap(window);

    for (int i = 0; i < runs; ++i) {
        Place(argv[2 + i % 2], "WoodGrain.bmp");
        const auto start = std::chrono::steady_clock::now();
        ReloadSquareTexture(Square);
        DrawAndSwap(window);
        printf("picture\t%.3f\n", MsSince(start));
    }
    for (int i = 0; i < runs; ++i) {
        Place(argv[4 + i % 2], BlockFile);
        const auto start = std::chrono::steady_clock::now();
        const GLuint program = BuildBlockFileProgram(BlockFile, BlockFileLoad::WholeFile);
        UseSquareProgram(program);
        glDeleteProgram(sceneProgram);
        sceneProgram = program;
        DrawAndSwap(window);
        printf("block file\t%.3f\n", MsSince(start));
    }
    glfwTerminate();
    return 0;
}
