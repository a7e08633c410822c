#include "BmpImage.h"

void BmpImage::Discard()
{
    pixels.reset();
    rowCount = 0;
    colCount = 0;
}

bool BmpImage::ReadFromBmp(const char* /*path*/)
{
    Discard();
    lastError = 1;
    return false;
}
