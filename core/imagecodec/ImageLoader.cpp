/*
 * Identifies pictures and decodes them through FreeImage, but lets a full decode start only after
 * the declared size has passed the pixel limit. LoadFile and LoadMemory follow the same path: a
 * header-only load or the GIF probe, then ReadDeclaredSize, CheckSize and the real load. kRefused
 * means the size was unknown or not allowed, kFailed that FreeImage could not load the picture or
 * the input was unusable. No state is kept between calls.
 */
#include "core/imagecodec/ImageLoader.h"

#include <FreeImagePlus.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/info/ImageHelper.h"
#include "core/imagecodec/ImageHost.h"

namespace {

// A GIF file whose first image descriptor lies beyond this many bytes is refused; LoadMemory
// probes its whole buffer instead.
constexpr size_t kGifProbeBytes = 1024 * 1024;

// RAII for a stdio file.
struct CFileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

std::vector<uint8_t> ReadHead(const std::string& path, size_t limit) {
  std::vector<uint8_t> head;
  std::unique_ptr<FILE, CFileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return head;
  head.resize(limit);
  // Trims the buffer to the bytes really read, so the probe never takes zero filling for file
  // content.
  head.resize(std::fread(head.data(), 1, limit, file.get()));
  return head;
}

unsigned Le16(const uint8_t* p) { return static_cast<unsigned>(p[0]) | (static_cast<unsigned>(p[1]) << 8); }

// A fipImage load that may throw (allocation) counts as failed.
template <class Load>
bool TryLoad(fipImage& image, Load load) {
  try {
    // A load that reports success still counts as failed when it leaves no valid image.
    return load() && image.isValid();
  } catch (const std::exception&) {
    image.clear();
    return false;
  }
}

bool CheckSize(const char* name, int64_t width, int64_t height) {
  if (CImageLoader::SizeAllowed(width, height)) return true;
  LOG_IMAGE(LOG_SEVERE, "%s - Picture of %lldx%lld pixels not decoded (limit %lld)", name,
           static_cast<long long>(width), static_cast<long long>(height),
           static_cast<long long>(CImageHelper::kMaxDecodePixels));
  return false;
}

// The declared size of a picture, read without decoding it. False when the
// format cannot tell (logged).
bool ReadDeclaredSize(const char* name, int format, const uint8_t* head, size_t headLength, fipImage& header,
                      int64_t& width, int64_t& height) {
  // GIF is tested first because its size comes from the raw bytes in `head`; the other formats use
  // `header`, which the caller must already have loaded.
  if (format == FIF_GIF) {
    if (CImageLoader::ProbeGifSize(head, headLength, width, height)) return true;
  } else if (FreeImage_FIFSupportsNoPixels(static_cast<FREE_IMAGE_FORMAT>(format)) && header.isValid()) {
    width = header.getWidth();
    height = header.getHeight();
    return true;
  }
  LOG_IMAGE(LOG_SEVERE, "%s - Picture size unknown before decoding, not decoded", name);
  return false;
}

}  // namespace

bool CImageLoader::SizeAllowed(int64_t width, int64_t height) {
  // The limit is on the pixel count, not on the shape: a picture one pixel high may be as wide as
  // the whole limit.
  return width > 0 && height > 0 && width <= CImageHelper::kMaxDecodePixels &&
         width * height <= CImageHelper::kMaxDecodePixels;
}

int CImageLoader::FormatOfFile(const std::string& path) {
  // Content goes before the name, so a picture with the wrong extension is still recognised.
  FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path.c_str(), 0);
  if (format == FIF_UNKNOWN) format = FreeImage_GetFIFFromFilename(path.c_str());
  return format;
}

int CImageLoader::FormatOfMemory(const uint8_t* bytes, uint32_t length) {
  if (bytes == nullptr || length == 0) return FIF_UNKNOWN;
  fipMemoryIO io(const_cast<BYTE*>(bytes), length);
  return io.getFileType();
}

CImageLoader::EResult CImageLoader::LoadHeader(fipImage& image, const std::string& path, int format, int flags) {
  // The flag is removed so that the fallback really decodes. Of the formats without a header-only
  // load, only GIF gets past ReadDeclaredSize; the rest come back as kRefused.
  if (!FreeImage_FIFSupportsNoPixels(static_cast<FREE_IMAGE_FORMAT>(format)))
    return LoadFile(image, path, format, flags & ~FIF_LOAD_NOPIXELS);
  bool loaded = TryLoad(image, [&] {
    return image.load(static_cast<FREE_IMAGE_FORMAT>(format), path.c_str(), flags | FIF_LOAD_NOPIXELS);
  });
  return loaded ? EResult::kLoaded : EResult::kFailed;
}

CImageLoader::EResult CImageLoader::LoadFile(fipImage& image, const std::string& path, int format, int flags) {
  auto fif = static_cast<FREE_IMAGE_FORMAT>(format);
  fipImage header;
  std::vector<uint8_t> head;
  // A GIF that cannot be opened gives an empty head, which the probe rejects, so it ends as
  // kRefused and not as kFailed.
  if (format == FIF_GIF)
    head = ReadHead(path, kGifProbeBytes);
  else if (FreeImage_FIFSupportsNoPixels(fif) &&
           !TryLoad(header, [&] { return header.load(fif, path.c_str(), flags | FIF_LOAD_NOPIXELS); }))
    return EResult::kFailed;
  int64_t width = 0, height = 0;
  if (!ReadDeclaredSize(path.c_str(), format, head.data(), head.size(), header, width, height) ||
      !CheckSize(path.c_str(), width, height))
    return EResult::kRefused;
  // Releases the header image before the full decode allocates its pixels.
  header.clear();
  bool loaded = TryLoad(image, [&] { return image.load(fif, path.c_str(), flags); });
  return loaded ? EResult::kLoaded : EResult::kFailed;
}

CImageLoader::EResult CImageLoader::LoadMemory(fipImage& image, const uint8_t* bytes, uint32_t length, int format,
                                               int flags) {
  if (bytes == nullptr || length == 0 || format == FIF_UNKNOWN) return EResult::kFailed;
  auto fif = static_cast<FREE_IMAGE_FORMAT>(format);
  BYTE* data = const_cast<BYTE*>(bytes);
  fipImage header;
  if (format != FIF_GIF && FreeImage_FIFSupportsNoPixels(fif)) {
    fipMemoryIO io(data, length);
    if (!TryLoad(header, [&] { return header.loadFromMemory(fif, io, flags | FIF_LOAD_NOPIXELS); }))
      return EResult::kFailed;
  }
  int64_t width = 0, height = 0;
  if (!ReadDeclaredSize("Picture in memory", format, bytes, length, header, width, height) ||
      !CheckSize("Picture in memory", width, height))
    return EResult::kRefused;
  header.clear();
  // A fresh stream starts at the first byte again; the one used for the header has already been
  // read from.
  fipMemoryIO io(data, length);
  bool loaded = TryLoad(image, [&] { return image.loadFromMemory(fif, io, flags); });
  return loaded ? EResult::kLoaded : EResult::kFailed;
}

bool CImageLoader::ProbeGifSize(const uint8_t* bytes, size_t length, int64_t& width, int64_t& height) {
  // 13 bytes are the 6-byte signature and the 7-byte logical screen descriptor, so the fixed
  // offsets below stay inside the buffer.
  if (bytes == nullptr || length < 13 || (std::memcmp(bytes, "GIF87a", 6) != 0 && std::memcmp(bytes, "GIF89a", 6) != 0))
    return false;
  width = Le16(bytes + 6);
  height = Le16(bytes + 8);
  size_t pos = 13;
  // Skips the global colour table, 3 bytes per entry. Low bits of 7 give 2 << 7 = 256 entries, so
  // pos becomes 13 + 768 = 781.
  if (bytes[10] & 0x80) pos += 3u * (2u << (bytes[10] & 7));
  while (pos < length) {
    uint8_t marker = bytes[pos];
    if (marker == 0x2C) {  // image descriptor: left, top, width, height
      if (pos + 9 >= length) return false;
      // The frame may exceed the screen on one side only: a 100x100 screen with a 300x50 frame
      // gives 300x100.
      width = std::max<int64_t>(width, Le16(bytes + pos + 5));
      height = std::max<int64_t>(height, Le16(bytes + pos + 7));
      return true;
    }
    if (marker != 0x21 || pos + 2 >= length) return false;
    pos += 2;  // extension: label, then sub-blocks up to an empty one
    while (pos < length && bytes[pos] != 0) pos += 1u + bytes[pos];
    // Steps over the empty block. For 21 F9 04 and four data bytes, then 00, pos goes from 0 to 2,
    // by 1 + 4 to 7, and here to 8, the next marker. Truncated data pushes pos past the end, and
    // the probe returns false.
    ++pos;
  }
  return false;
}
