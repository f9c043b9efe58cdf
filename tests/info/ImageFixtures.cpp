/*
 * Makes small pictures in memory and turns them into bytes and back. MakePicture and Encode go
 * through FreeImage, while PngHeader puts a PNG together by hand, so that its size can be far
 * larger than its pixel data.
 */
#include "ImageFixtures.h"

#include <zlib.h>

#include <cstring>


namespace vxmtest {

namespace {

void PutBE32(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// The length counts the body alone, but the checksum covers the type and the body.
std::string Chunk(const char* type, const std::string& body) {
  std::string chunk;
  PutBE32(chunk, static_cast<uint32_t>(body.size()));
  std::string typed = std::string(type, 4) + body;
  chunk += typed;
  PutBE32(chunk, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), typed.size())));
  return chunk;
}

}  // namespace

fipImage MakePicture(unsigned width, unsigned height, unsigned bpp) {
  fipImage image(FIT_BITMAP, width, height, bpp);
  if (bpp == 32) FreeImage_SetTransparent(image, TRUE);
  RGBQUAD red{0, 0, 255, 255}, blue{255, 0, 0, 128};
  for (unsigned x = 0; x < width; ++x) image.setPixelColor(x, 0, x < width / 2 ? &red : &blue);
  const BYTE* first = image.getScanLine(0);
  // The rows are identical, so only row 0 is set pixel by pixel.
  for (unsigned y = 1; y < height; ++y) std::memcpy(image.getScanLine(y), first, image.getScanWidth());
  return image;
}

std::string Encode(fipImage& image, FREE_IMAGE_FORMAT format, int flags) {
  fipMemoryIO io;
  if (!image.saveToMemory(format, io, flags)) return {};
  BYTE* data = nullptr;
  DWORD size = 0;
  io.acquire(&data, &size);
  // The buffer belongs to the memory stream, so it is copied before `io` goes away.
  return std::string(reinterpret_cast<const char*>(data), size);
}

std::string PngHeader(uint32_t width, uint32_t height) {
  std::string header;
  PutBE32(header, width);
  PutBE32(header, height);
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
  const Bytef zero[16] = {};
  Bytef packed[64];
  // Holds the room available on entry to compress() and the bytes used afterwards.
  uLongf packedSize = sizeof packed;
  compress(packed, &packedSize, zero, sizeof zero);
  std::string idat(reinterpret_cast<const char*>(packed), packedSize);
  return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) + Chunk("IDAT", idat) + Chunk("IEND", "");
}

fipImage Decode(const uint8_t* bytes, uint32_t size) {
  fipImage image;
  if (bytes == nullptr || size == 0) return image;
  fipMemoryIO io(const_cast<BYTE*>(bytes), size);
  image.loadFromMemory(io);
  return image;
}

}  // namespace vxmtest
