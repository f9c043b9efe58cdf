#pragma once
// Recognises and loads pictures for the FreeImage codec. Full decodes are guarded:
// the size comes from the header first (FreeImage's header-only load, or our
// own probe for GIF, whose plugin has none) and a picture above the pixel
// limit, or whose size cannot be read without decoding, is refused.
#include <cstdint>
#include <string>

class fipImage;

class CImageLoader {
public:
  enum class EResult { kLoaded, kFailed, kRefused };

  // The FreeImage format of a file: by content, else by name; -1 when neither.
  static int FormatOfFile(const std::string& path);
  // The format of picture bytes, by content only; -1 when unknown.
  static int FormatOfMemory(const uint8_t* bytes, uint32_t length);

  // Header only (no pixels) where the format can; otherwise a guarded full decode.
  static EResult LoadHeader(fipImage& image, const std::string& path, int format, int flags);
  // A full decode of a file or of bytes with `flags`, after the size check.
  static EResult LoadFile(fipImage& image, const std::string& path, int format, int flags);
  static EResult LoadMemory(fipImage& image, const uint8_t* bytes, uint32_t length, int format, int flags);

  // Width x height within the pixel limit (both above 0).
  static bool SizeAllowed(int64_t width, int64_t height);
  // The largest frame a GIF declares before its first picture (logical screen
  // or first image descriptor); false when the bytes are no GIF or end first.
  static bool ProbeGifSize(const uint8_t* bytes, size_t length, int64_t& width, int64_t& height);
};
