#beginglsl vertexshader V
#version 330 core
void main() { gl_Position = vec4(0.0); }
#endglsl
note
#beginglsl fragmentshader F
#version 330 core
out vec4 FragColor;
void main() { FragColor = vec4(1.0); }
#endglsl
