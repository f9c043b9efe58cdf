/*
 * Compares the start of a buffer with a small table of known signatures. The table's order matters
 * only in that the first match decides the answer.
 */
#include "core/info/PictureSignature.h"

#include <cstring>
#include <string_view>

namespace {

struct CSignature {
  size_t offset;
  std::string_view bytes;
};

using namespace std::string_view_literals;
constexpr CSignature kSignatures[] = {
    {0, "\xFF\xD8\xFF"sv},                       // JPEG
    {0, "\x89PNG\r\n\x1A\n"sv},                  // PNG
    {0, "GIF87a"sv},           {0, "GIF89a"sv},  // GIF
    {0, "BM"sv},                                 // BMP
    {0, "II*\0"sv},            {0, "MM\0*"sv},   // TIFF
    {8, "WEBP"sv},                               // WebP (after "RIFF" and a length)
};

}  // namespace

bool CPictureSignature::IsPicture(const uint8_t* data, size_t size) {
  if (!data)
    return false;
  for (const CSignature& sig : kSignatures) {
    // Four bytes beyond the signature are required, so a bare signature is refused: JPEG needs 3 +
    // 4 = 7 bytes, WebP 8 + 4 + 4 = 16. This also keeps both comparisons inside the buffer.
    if (size >= sig.offset + sig.bytes.size() + 4 &&
        std::memcmp(data + sig.offset, sig.bytes.data(), sig.bytes.size()) == 0)
      return sig.offset == 0 || std::memcmp(data, "RIFF", 4) == 0;
  }
  return false;
}
