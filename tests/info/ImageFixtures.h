#pragma once
// Pictures made with FreeImage for the image tests, and an Exif block writer.
#include <FreeImagePlus.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vxmtest {

// One Exif entry: id, TIFF type (2 ASCII, 3 SHORT, 4 LONG), count, raw little-endian value.
struct SExifTag {
  uint16_t id;
  uint16_t type;
  uint32_t count;
  std::string value;
};

std::string U16(uint16_t value);
// A picture of `bpp` bits: left half red, right half blue (half transparent at 32 bits).
fipImage MakePicture(unsigned width, unsigned height, unsigned bpp = 24);
// The bytes of `image` encoded as `format`.
std::string Encode(fipImage& image, FREE_IMAGE_FORMAT format, int flags = 0);
// A JPEG with an Exif block of `main` tags and `exif` (Exif IFD) tags after its SOI.
std::string JpegWithExif(const std::string& jpeg, const std::vector<SExifTag>& main,
                         const std::vector<SExifTag>& exif = {});
// A PNG claiming `width` x `height` (valid chunks, a few bytes of pixel data).
std::string PngHeader(uint32_t width, uint32_t height);
// Decodes picture bytes (null image when they do not load).
fipImage Decode(const uint8_t* bytes, uint32_t size);

}  // namespace vxmtest
