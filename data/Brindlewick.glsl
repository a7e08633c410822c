Brindlewick.glsl: the shaders that quiltwork draws its four squares with.

quiltwork reads this file from its working directory at start-up, compiles
each block below and links the two into one program. Only the lines between
a "#beginglsl <type> <name>" line and the next "#endglsl" line are GLSL;
every other line, like this note, is ignored.

What the scene relies on: the corner position at attribute location 0 (two
floats), a colour at location 1 (the scene sets it to constant white), the
texture coordinates at location 2, and a 2D sampler named theTextureMap,
which the scene binds to texture unit 0. Each fragment is the picture's
colour times the colour from location 1.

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
    FragColor = texture(theTextureMap, theTexCoord) * vec4(theColor, 1.0);
}
#endglsl
