// The least a GLFW + GLEW program does to show a frame: the yardstick for
// the demo's start-up time. Same window as the demo, no hints, one clear and
// one swap; then it waits for Escape like the demo does.
#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <cstdio>

static void OnKey(GLFWwindow* window, int key, int /*scancode*/, int action, int /*mods*/)
{
    if (key == GLFW_KEY_ESCAPE && action != GLFW_RELEASE) {
        glfwSetWindowShouldClose(window, GLFW_TRUE);
    }
}

int main()
{
    if (!glfwInit()) {
        return 1;
    }
    GLFWwindow* window = glfwCreateWindow(800, 600, "Bare", nullptr, nullptr);
    if (!window) {
        glfwTerminate();
        return 1;
    }
    glfwMakeContextCurrent(window);
    if (glewInit() != GLEW_OK) {
        fputs("glewInit failed\n", stderr);
        glfwTerminate();
        return 1;
    }
    glfwSetKeyCallback(window, OnKey);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glfwSwapBuffers(window);
    while (!glfwWindowShouldClose(window)) {
        glfwWaitEvents();
    }
    glfwTerminate();
    return 0;
}
