#include "kit/Uuid.h"

#include <sys/random.h>

#include <cstdint>
#include <random>

namespace {

// Fills `buf` from the kernel's generator; falls back to std::random_device
// when getrandom is unavailable.
void RandomBytes(uint8_t* buf, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t got = getrandom(buf + done, size - done, 0);
    if (got <= 0)
      break;
    done += static_cast<size_t>(got);
  }
  if (done < size) {
    std::random_device device;
    for (; done < size; ++done)
      buf[done] = static_cast<uint8_t>(device());
  }
}

}  // namespace

std::string CUuid::Generate() {
  uint8_t bytes[16];
  RandomBytes(bytes, sizeof bytes);
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0f) | 0x40);  // version 4
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10)
      text += '-';
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0x0f];
  }
  return text;
}
