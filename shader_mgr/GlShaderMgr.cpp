#include "GlShaderMgr.h"

const std::vector<std::string> GlShaderMgr::ShaderTypeNames
    = {"vertexshader", "fragmentshader", "geometryshader", "codeblock"};
const std::vector<GLenum> GlShaderMgr::ShaderTypeGlEnums
    = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER, GL_GEOMETRY_SHADER};
std::vector<ShdrInfo> GlShaderMgr::ShaderList;
std::vector<GLuint> GlShaderMgr::ProgramList;

bool GlShaderMgr::LoadShaderSource(const char*)
{
    return false;
}
bool GlShaderMgr::AllocateShdrInfo(std::string&, const std::string&)
{
    return false;
}
GLuint GlShaderMgr::CompileAndLinkAll()
{
    return 0;
}
GLuint GlShaderMgr::check_ok_to_link(int32_t, const GLuint*)
{
    return 0;
}
GLuint GlShaderMgr::check_compile_status(GLuint)
{
    return 0;
}
