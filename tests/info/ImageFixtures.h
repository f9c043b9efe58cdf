#pragma once
// Pictures made with FreeImage for the image tests (the Exif block writer is in support).
#include <FreeImagePlus.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/ExifFixtures.h"

namespace vxmtest {

// A picture of `bpp` bits: left half red, right half blue (half transparent at 32 bits).
fipImage MakePicture(unsigned width, unsigned height, unsigned bpp = 24);
// The bytes of `image` encoded as `format`.
std::string Encode(fipImage& image, FREE_IMAGE_FORMAT format, int flags = 0);
// A PNG claiming `width` x `height` (valid chunks, a few bytes of pixel data).
std::string PngHeader(uint32_t width, uint32_t height);
// Decodes picture bytes (null image when they do not load).
fipImage Decode(const uint8_t* bytes, uint32_t size);

}  // namespace vxmtest
