#include "core/info/JpegHeader.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace vxm {

namespace {

constexpr size_t kMaxHeaderBytes = 256 * 1024;
constexpr int kNeedMore = -2;  // the bytes end before the frame marker

// Markers read past on the way to the frame marker.
constexpr uint8_t kSof0 = 0xC0, kSof1 = 0xC1, kSof2 = 0xC2, kDht = 0xC4, kSoi = 0xD8, kDqt = 0xDB, kDri = 0xDD,
                  kApp0 = 0xE0, kCom = 0xFE;

// Application segments that leave the decoder's choice alone, by marker and first bytes.
struct SKnownApp {
  uint8_t marker;
  const char* id;
};
constexpr SKnownApp kKnownApps[] = {
    {0xE0, "JFIF"}, {0xE0, "JFXX"}, {0xE0, "AVI1"}, {0xE1, "Exif"}, {0xE1, "http"},
    {0xE2, "ICC_"}, {0xE2, "MPF"},  {0xE2, "FPXR"}, {0xED, "Phot"},
};

bool StartsWith(const uint8_t* bytes, size_t size, const char* text) {
  const size_t length = std::strlen(text);
  return size >= length && std::memcmp(bytes, text, length) == 0;
}

bool IsKnownApp(uint8_t marker, const uint8_t* body, size_t size) {
  for (const SKnownApp& app : kKnownApps)
    if (app.marker == marker && StartsWith(body, size, app.id)) return true;
  return false;
}

// The sampling factors as the decoder packs them (a nibble each, first
// component highest), halved while every factor allows it.
uint32_t SamplingId(const uint8_t* components, int count) {
  uint32_t id = 0;
  for (int i = 0; i < count; ++i) {
    const uint8_t factors = components[i * 3 + 1];
    id |= static_cast<uint32_t>(factors >> 4) << (28 - 8 * i);
    id |= static_cast<uint32_t>(factors & 0x0F) << (24 - 8 * i);
  }
  if (!(id & 0xD0D0D0D0)) id -= (id & 0xF0F0F0F0) >> 1;
  if (!(id & 0x0D0D0D0D)) id -= (id & 0x0F0F0F0F) >> 1;
  return id;
}

// The format of a frame header body (precision, height, width, components).
int FrameFormat(const uint8_t* body, size_t size) {
  if (size < 6 || body[0] != 8) return -1;
  const int count = body[5];
  if ((count != 1 && count != 3) || size < 6 + static_cast<size_t>(count) * 3) return -1;
  const uint8_t* components = body + 6;
  if (count == 1) {
    const uint32_t id = SamplingId(components, 1);
    return id == 0x11000000 ? AV_PIX_FMT_GRAY8 : -1;
  }
  // Components named R, G, B (or one below) are RGB to the decoder.
  const bool rgbNames = (components[0] == 'R' && components[3] == 'G' && components[6] == 'B') ||
                        (components[0] == 'R' - 1 && components[3] == 'G' - 1 && components[6] == 'B' - 1) ||
                        (components[0] == 'Q' && components[3] == 'F' && components[6] == 'A');
  if (rgbNames) return -1;
  switch (SamplingId(components, 3)) {
    case 0x11111100: return AV_PIX_FMT_YUVJ444P;
    case 0x22111100: return AV_PIX_FMT_YUVJ420P;
    case 0x21111100: return AV_PIX_FMT_YUVJ422P;
    case 0x12111100: return AV_PIX_FMT_YUVJ440P;
    case 0x41111100: return AV_PIX_FMT_YUVJ411P;
    default: return -1;
  }
}

// The format, -1, or kNeedMore.
int ParseHeader(const uint8_t* data, size_t size) {
  if (size < 4) return kNeedMore;
  if (data[0] != 0xFF || data[1] != kSoi) return -1;
  for (size_t at = 2; at + 4 <= size;) {
    if (data[at] != 0xFF) return -1;
    const uint8_t marker = data[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    const size_t length = (static_cast<size_t>(data[at + 2]) << 8) | data[at + 3];
    if (length < 2) return -1;
    if (at + 2 + length > size) return kNeedMore;
    const uint8_t* body = data + at + 4;
    const size_t bodySize = length - 2;
    if (marker == kSof0 || marker == kSof1 || marker == kSof2) return FrameFormat(body, bodySize);
    const bool app = marker >= kApp0 && marker <= kApp0 + 15;
    // A comment may name the limited-range colour space; other markers here change the coding.
    if (marker == kCom ? StartsWith(body, bodySize, "CS=ITU601")
                       : app ? !IsKnownApp(marker, body, bodySize)
                             : marker != kDqt && marker != kDht && marker != kDri)
      return -1;
    at += 2 + length;
  }
  return kNeedMore;
}

}  // namespace

int JpegHeaderPixelFormat(const uint8_t* data, size_t size) { return std::max(ParseHeader(data, size), -1); }

int JpegFilePixelFormat(const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return -1;
  // Most headers fit the first read; a large Exif block or colour profile takes more.
  std::vector<uint8_t> bytes;
  for (size_t want = 16 * 1024;; want = std::min(want * 4, kMaxHeaderBytes)) {
    const size_t had = bytes.size();
    bytes.resize(want);
    bytes.resize(had + std::fread(bytes.data() + had, 1, want - had, file.get()));
    const int format = ParseHeader(bytes.data(), bytes.size());
    if (format != kNeedMore) return format;
    if (bytes.size() < want || want == kMaxHeaderBytes) return -1;
  }
}

}  // namespace vxm
