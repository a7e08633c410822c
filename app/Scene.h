#pragma once

#include <GL/glew.h>

// The four textured squares, one per quadrant, that both programs draw.
void BuildSquareBuffers();
void LoadSquareTextures(GLuint program);
void DrawFourSquares(GLuint program);
