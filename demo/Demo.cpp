#include "Demo.h"

#include "GlErrors.h"
#include "Scene.h"

#include <cstdio>

// What the shared code keeps for the run.
static struct {
    DemoProgram program = {}; // the loop keeps it before anything else runs
    GLuint sceneProgram = 0; // the program the scene draws with; 0 until built
    FrameRequestFn askForFrame = [] {}; // the loop's way of asking for a frame
} state;

void KeepProgram(const DemoProgram& program)
{
    state.program = program;
}

const DemoProgram& KeptProgram()
{
    return state.program;
}

std::vector<std::string> ProgramFiles()
{
    std::vector<std::string> names;
    if (state.program.blockFile) {
        names.push_back(state.program.blockFile);
    }
    for (int k = 0; k < SquareCount; ++k) {
        names.push_back(SquarePictureFile(k));
    }
    return names;
}

void OnGlfwError(int /*error*/, const char* description)
{
    fputs(description, stderr);
}

void OnFramebufferSize(GLFWwindow* /*window*/, int width, int height)
{
    glViewport(0, 0, width, height);
    state.askForFrame();
}

void OnKey(GLFWwindow* window, int key, int /*scancode*/, int action, int /*mods*/)
{
    if (key == GLFW_KEY_ESCAPE && action != GLFW_RELEASE) {
        glfwSetWindowShouldClose(window, GLFW_TRUE);
    }
    state.askForFrame();
}

static void OnCursorPos(GLFWwindow* /*window*/, double /*x*/, double /*y*/)
{
    state.askForFrame();
}

static void OnCursorEnter(GLFWwindow* /*window*/, int /*entered*/)
{
    state.askForFrame();
}

static void OnMouseButton(GLFWwindow* /*window*/, int /*button*/, int /*action*/, int /*mods*/)
{
    state.askForFrame();
}

static void OnScroll(GLFWwindow* /*window*/, double /*x*/, double /*y*/)
{
    state.askForFrame();
}

void SetInputCallbacks(GLFWwindow* window, FrameRequestFn requestFrame)
{
    state.askForFrame = requestFrame;
    glfwSetKeyCallback(window, OnKey);
    glfwSetCursorPosCallback(window, OnCursorPos);
    glfwSetCursorEnterCallback(window, OnCursorEnter);
    glfwSetMouseButtonCallback(window, OnMouseButton);
    glfwSetScrollCallback(window, OnScroll);
}

void PrintDriverInfo(const char* renderer, const char* glewVersion)
{
    printf("Renderer: %s\n", renderer);
    printf("OpenGL version supported %s\n", reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    printf("Supported GLSL version is %s.\n",
        reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION)));
    printf("Using GLEW version %s.\n", glewVersion);
    printf("------------------------------\n");
    printf("Press ESCAPE to exit.\n");
}

void StartScene(int width, int height)
{
    glViewport(0, 0, width, height);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    state.sceneProgram = state.program.buildProgram(false);
    BuildSquareBuffers();
    LoadSquareTextures(state.sceneProgram);
    ReportGlErrors();
}

// A new block file replaces the shaders only when it loads whole and
// builds: until then the old program goes on drawing. After a start whose
// block file did not build there is no old program to keep.
static bool ReloadProgram()
{
    const char* blockFile = state.program.blockFile;
    const GLuint program = state.program.buildProgram(true);
    if (program == 0) {
        if (state.sceneProgram != 0) {
            fprintf(stderr, "%s was not reloaded: the previous shaders stay in use.\n", blockFile);
        } else {
            fprintf(stderr,
                "%s was not reloaded: no shaders are in use until a save of it builds.\n",
                blockFile);
        }
        return false;
    }
    UseSquareProgram(program);
    glDeleteProgram(state.sceneProgram);
    state.sceneProgram = program;
    printf("Reloaded %s.\n", blockFile);
    return true;
}

bool ReloadFile(const std::string& name)
{
    if (state.program.blockFile && name == state.program.blockFile) {
        return ReloadProgram();
    }
    for (int k = 0; k < SquareCount; ++k) {
        if (name == SquarePictureFile(k) && ReloadSquareTexture(k)) {
            printf("Reloaded %s.\n", name.c_str());
            return true;
        }
    }
    return false;
}

void DrawFrame(GLFWwindow* window)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawFourSquares(state.sceneProgram);
    ReportGlErrors();
    glfwSwapBuffers(window);
}
