A copy of data/Brindlewick.glsl with one typo in its fragment shader
(texure for texture): the shader check must refuse it.

#beginglsl vertexshader SquareVertex
#version 330 core

layout (location = 0) in vec2 vertPos;       // corner position, already in clip space
layout (location = 1) in vec3 vertColor;     // constant white, set by the scene
layout (location = 2) in vec2 vertTexCoord;  // texture coordinates (s, t)

out vec3 theColor;
out vec2 theTexCoord;

void main()
{
    gl_Position = vec4(vertPos, 0.0, 1.0);
    theColor = vertColor;
    theTexCoord = vertTexCoord;
}
#endglsl

#beginglsl fragmentshader SquareFragment
#version 330 core

in vec3 theColor;
in vec2 theTexCoord;

uniform sampler2D theTextureMap;

out vec4 FragColor;

void main()
{
    FragColor = texure(theTextureMap, theTexCoord) * vec4(theColor, 1.0);
}
#endglsl
