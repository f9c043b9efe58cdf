#pragma once
// Tells picture bytes by their first bytes (JPEG, PNG, GIF, BMP, TIFF, WebP),
// before anything downloaded is stored as a picture. Any thread.
#include <cstddef>
#include <cstdint>

class CPictureSignature {
public:
  static bool IsPicture(const uint8_t* data, size_t size);
};
