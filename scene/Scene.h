#pragma once

#include "QuiltworkGl.h"

// The four textured squares, one per quadrant, that both programs draw.
// The shader program must take the corner position at attribute location 0,
// a colour at location 1 (constant white), texture coordinates at location 2
// and a 2D sampler uniform "theTextureMap".

// Makes the vertex array with its vertex and element buffers.
void BuildSquareBuffers();

// Loads the four pictures as mipmapped textures and points the sampler of
// `program` at texture unit 0; leaves `program` current.
void LoadSquareTextures(GLuint program);

// Draws the four squares into the current framebuffer.
void DrawFourSquares(GLuint program);

// For reloading a file that changed: saved on the desktop, dropped or
// chosen on a page.

// The squares, each with a picture of its own.
constexpr int SquareCount = 4;

// The picture file of square k, 0 to SquareCount - 1.
const char* SquarePictureFile(int k);

// Makes `program` current with its sampler on texture unit 0.
void UseSquareProgram(GLuint program);

// Reads square k's picture again and gives its texture the new picture and
// mipmaps. False after the reader's message: the square keeps what it had.
bool ReloadSquareTexture(int k);
