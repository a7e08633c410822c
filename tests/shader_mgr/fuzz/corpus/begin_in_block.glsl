#beginglsl vertexshader A
a
#beginglsl fragmentshader B
