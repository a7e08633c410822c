// The least a GLFW + GLEW program does to show a frame: the yardstick for
// the demo's start-up time. Same window as the demo, no hints, one clear and
// one swap; then it waits for Escape like the demo does.
//
// With the argument "textured" it also does the least of the demo's kind of
// work before that swap: one small texture with generated mipmaps, drawn on
// one square by a two-line shader pair. That asks the driver to compile the
// same kinds of code the demo needs, and so tells the driver's share of the
// start-up from the demo's own.
#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstring>
#include <vector>

static void OnKey(GLFWwindow* window, int key, int /*scancode*/, int action, int /*mods*/)
{
    if (key == GLFW_KEY_ESCAPE && action != GLFW_RELEASE) {
        glfwSetWindowShouldClose(window, GLFW_TRUE);
    }
}

static GLuint Shader(GLenum type, const char* text)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
}

// One mipmapped 64 x 64 texture on a square; errors are not looked for, the
// caller checks glGetError once.
static void DrawTexturedSquare()
{
    const char* vertexText
        = "#version 330 core\n"
          "layout (location = 0) in vec2 pos;\n"
          "out vec2 st;\n"
          "void main() { st = pos * 0.5 + 0.5; gl_Position = vec4(pos, 0, 1); }\n";
    const char* fragmentText = "#version 330 core\n"
                               "in vec2 st;\n"
                               "uniform sampler2D map;\n"
                               "out vec4 color;\n"
                               "void main() { color = texture(map, st); }\n";
    GLuint program = glCreateProgram();
    glAttachShader(program, Shader(GL_VERTEX_SHADER, vertexText));
    glAttachShader(program, Shader(GL_FRAGMENT_SHADER, fragmentText));
    glLinkProgram(program);
    glUseProgram(program);

    const GLfloat corners[8] = {-0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
    GLuint vao = 0;
    GLuint vbo = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);

    std::vector<unsigned char> texels(size_t(64) * 64 * 3);
    for (size_t i = 0; i < texels.size(); ++i) {
        texels[i] = static_cast<unsigned char>(i * 7);
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 64, 64, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    glGenerateMipmap(GL_TEXTURE_2D);

    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

int main(int argc, char** argv)
{
    bool textured = argc > 1 && strcmp(argv[1], "textured") == 0;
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
    if (textured) {
        DrawTexturedSquare();
        if (glGetError() != GL_NO_ERROR) {
            fputs("OpenGL error in the textured square\n", stderr);
        }
    }
    glfwSwapBuffers(window);
    while (!glfwWindowShouldClose(window)) {
        glfwWaitEvents();
    }
    glfwTerminate();
    return 0;
}
