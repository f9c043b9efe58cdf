#pragma once
// An Exif block writer for test pictures: tags put into a JPEG after its SOI.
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
// A JPEG with an Exif block of `main` tags and `exif` (Exif IFD) tags after its SOI.
std::string JpegWithExif(const std::string& jpeg, const std::vector<SExifTag>& main,
                         const std::vector<SExifTag>& exif = {});

}  // namespace vxmtest
