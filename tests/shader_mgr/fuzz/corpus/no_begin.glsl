notes only

#begin vertexshader X
#BeginGLSL vertexshader Y
