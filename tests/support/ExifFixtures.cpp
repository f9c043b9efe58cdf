#include "support/ExifFixtures.h"

namespace vxmtest {

namespace {

void Put16(std::string& out, uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

void Put32(std::string& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// An IFD placed at `at` in the TIFF block, its long values after it.
std::string Ifd(const std::vector<SExifTag>& tags, uint32_t at) {
  std::string entries, data;
  uint32_t dataAt = at + 2 + 12 * static_cast<uint32_t>(tags.size()) + 4;
  Put16(entries, static_cast<uint16_t>(tags.size()));
  for (const SExifTag& tag : tags) {
    Put16(entries, tag.id);
    Put16(entries, tag.type);
    Put32(entries, tag.count);
    if (tag.value.size() <= 4) {
      std::string value = tag.value;
      value.resize(4, '\0');
      entries += value;
    } else {
      Put32(entries, dataAt + static_cast<uint32_t>(data.size()));
      data += tag.value;
      if (data.size() % 2) data += '\0';
    }
  }
  Put32(entries, 0);
  return entries + data;
}

}  // namespace

std::string U16(uint16_t value) {
  std::string out;
  Put16(out, value);
  return out;
}

std::string JpegWithExif(const std::string& jpeg, const std::vector<SExifTag>& main,
                         const std::vector<SExifTag>& exif) {
  std::vector<SExifTag> tags = main;
  std::string tiff = std::string("II*\0", 4);
  Put32(tiff, 8);
  if (exif.empty()) {
    tiff += Ifd(tags, 8);
  } else {
    tags.push_back({0x8769, 4, 1, std::string(4, '\0')});
    uint32_t exifAt = 8 + static_cast<uint32_t>(Ifd(tags, 8).size());
    tags.back().value.clear();
    Put32(tags.back().value, exifAt);
    tiff += Ifd(tags, 8) + Ifd(exif, exifAt);
  }
  std::string payload = std::string("Exif\0\0", 6) + tiff;
  uint16_t length = static_cast<uint16_t>(payload.size() + 2);
  std::string segment = "\xFF\xE1";
  segment += static_cast<char>(length >> 8);
  segment += static_cast<char>(length & 0xFF);
  return jpeg.substr(0, 2) + segment + payload + jpeg.substr(2);
}

}  // namespace vxmtest
