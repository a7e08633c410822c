#include "BuiltinShaders.h"

#include "ShaderBuild.h"

// One source line per shader line, so that every tab and trailing space
// stays visible.
// clang-format off
const char* const BuiltinVertexShaderText =
    "#version 330 core\n"
    "layout (location = 0) in vec3 vertPos;\t      // Position in attribute location 0 \n"
    "layout (location = 1) in vec3 vertColor;     // Color in attribute location 1 \n"
    "layout (location = 2) in vec2 vertTexCoord;  // Texture coordinates (s,t) in attribute location 2 \n"
    "out vec3 theColor;\t\t\t\t\t// output a color to the fragment shader\n"
    "out vec2 theTexCoord;              // output texture coordinates to the fragment shader\n"
    "void main()\n"
    "{\n"
    "   gl_Position = vec4(vertPos.x, vertPos.y, vertPos.z, 1.0);\n"
    "   theColor = vertColor;\n"
    "   theTexCoord = vertTexCoord; \n"
    "}";

const char* const BuiltinFragmentShaderText =
    "#version 330 core\n"
    "in vec3 theColor;\t\t// Color value came from the vertex shader (smoothed) \n"
    "in vec2 theTexCoord;\t// Texture coordinates (interpolated from vertex shader) \n"
    "uniform sampler2D theTextureMap;\n"
    "out vec4 FragColor;\t// Color that will be used for the fragment\n"
    "void main()\n"
    "{\n"
    "   FragColor = texture(theTextureMap,theTexCoord)*vec4(theColor, 1.0f);   // Multiply color and texture color\n"
    "}\n";
// clang-format on

// The built-in variant's messages, on standard output. A log is fetched into
// at most 512 characters, its terminating null included: a longer log is
// printed cut after its first 511.
static const ShaderBuildMessages BuiltinMessages = {
    stdout,
    "ERROR: Not a shader! Possibly an allocation error.\n",
    "ERROR::Shader compilation failed!\n",
    "ERROR: Not a shader program! Possibly an allocation error.\n",
    "ERROR::Shader program link failed!\n",
    512,
};

GLuint CheckShaderCompiled(GLuint shader)
{
    return CheckCompileStatus(shader, BuiltinMessages);
}

GLuint CheckProgramLinked(GLuint program)
{
    return CheckLinkStatus(program, BuiltinMessages);
}

static GLuint CompileShader(GLenum type, const char* text)
{
    GLuint shader = CompileShaderText(type, text, nullptr);
    CheckShaderCompiled(shader);
    return shader;
}

GLuint CompileAndLinkShaders(const char* vertexText, const char* fragmentText)
{
    GLuint vertexShader = CompileShader(GL_VERTEX_SHADER, vertexText);
    GLuint fragmentShader = CompileShader(GL_FRAGMENT_SHADER, fragmentText);

    // A shader that failed to compile is still attached: the link attempt
    // then fails too and its log says why.
    GLuint program = glCreateProgram();
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    glLinkProgram(program);
    CheckProgramLinked(program);

    // Both are still attached, so OpenGL keeps them as long as the program.
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    return program;
}

GLuint BuildBuiltinProgram()
{
    return CompileAndLinkShaders(BuiltinVertexShaderText, BuiltinFragmentShaderText);
}
