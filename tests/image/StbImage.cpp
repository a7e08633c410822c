// stb_image's decoder itself, for a cross build that cannot link the build
// machine's libstb.
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
