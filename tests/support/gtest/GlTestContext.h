#pragma once

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <gtest/gtest.h>

#include <string>

// A hidden window whose context stays current for the whole test program,
// so that GL tests run against the real driver.
class GlTestContext : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(glfwInit()) << "no display: run the GL tests under xvfb-run";
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window = glfwCreateWindow(64, 64, "gl-test", nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        glfwMakeContextCurrent(window);
        ASSERT_EQ(glewInit(), GLEW_OK);
        ASSERT_TRUE(GLEW_VERSION_3_3);
    }

    void TearDown() override { glfwTerminate(); }

    GLFWwindow* window = nullptr;
};

// Drops whatever errors earlier GL calls left, so a test sees only its own.
inline void DrainGlErrors()
{
    while (glGetError() != GL_NO_ERROR) {}
}

// The driver's whole info log of a shader or program object, to compare with
// what the code under test printed.
inline std::string DriverInfoLog(
    GLuint object, PFNGLGETSHADERIVPROC getParameter, PFNGLGETSHADERINFOLOGPROC getLog)
{
    GLint length = 0;
    getParameter(object, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<size_t>(length) + 1, '\0');
    GLsizei written = 0;
    getLog(object, length + 1, &written, &log[0]);
    log.resize(static_cast<size_t>(written));
    return log;
}

inline std::string ShaderLog(GLuint shader)
{
    return DriverInfoLog(shader, glGetShaderiv, glGetShaderInfoLog);
}

inline std::string ProgramLog(GLuint program)
{
    return DriverInfoLog(program, glGetProgramiv, glGetProgramInfoLog);
}
