#include "Scene.h"

// The scene is not drawn yet: start-up and frame call these in their places.
void BuildSquareBuffers() { }
void LoadSquareTextures(GLuint /*program*/) { }
void DrawFourSquares(GLuint /*program*/) { }
