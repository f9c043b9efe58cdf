// libFuzzer target: DVD-Video information files come from discs and folders
// anyone can make. Input: a flag byte, then five equal chunks laid at the start
// of sectors 0 to 4 of a title-set file (flag bit 0: with a valid identifier and
// record sectors 1 to 4), or with flag bit 1 the bytes as the whole file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/info/DVDMovie.h"

namespace {

constexpr size_t kSector = 2048;
constexpr size_t kSectors = 5;

void PutSector(std::vector<uint8_t>& image, size_t at, uint32_t sector) {
  for (int i = 0; i < 4; ++i) image[at + i] = static_cast<uint8_t>(sector >> (24 - 8 * i));
}

std::vector<uint8_t> Layout(const uint8_t* data, size_t size, bool valid) {
  std::vector<uint8_t> image(kSector * kSectors, 0);
  const size_t chunk = std::min(size / kSectors, kSector);
  for (size_t s = 0; s < kSectors; ++s) std::memcpy(&image[s * kSector], data + s * chunk, chunk);
  if (valid) {
    std::memcpy(image.data(), "DVDVIDEO-VTS", 12);
    PutSector(image, 0xCC, 1);
    PutSector(image, 0xD4, 2);
    PutSector(image, 0xE0, 3);
    PutSector(image, 0xE4, 4);
  }
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  const std::vector<uint8_t> image =
      flags & 2 ? std::vector<uint8_t>(data + 1, data + size) : Layout(data + 1, size - 1, flags & 1);
  CDVD::MessageList messages;
  CDVD::CMovie movie(messages);
  movie.ReadTitleSetFromBytes(image.data(), image.size(), 1);
  for (const auto& title : movie.Video.Titles) {
    title->ComputeStatistics();
    for (const auto& angle : title->Angles)
      if (angle->TitleNumber != title->Number || angle->Chapters.size() > 255) abort();
  }
  if (messages.size() > CDVD::kMaxMessages || movie.Audio.Streams.size() > 8 || movie.SubPicture.Streams.size() > 32)
    abort();
  return 0;
}
