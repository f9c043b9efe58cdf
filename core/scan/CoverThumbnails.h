#pragma once
// Thumbnails of embedded covers by the cover's bytes: the songs of an album
// mostly carry the same picture, which is then converted once. Any thread.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CImageHelper;

class CCoverThumbnails {
public:
  // The thumbnail of the cover `bytes`: the one made before from the same
  // bytes, else what `image` converts (kept when made). True with bytes.
  bool Convert(CImageHelper& image, const uint8_t* bytes, uint32_t length, std::unique_ptr<uint8_t[]>& data,
               uint32_t& size);

private:
  struct SEntry {
    std::string cover;
    std::vector<uint8_t> thumbnail;
  };
  static constexpr size_t kEntries = 8;
  static constexpr uint32_t kMaxCoverBytes = 1024 * 1024;  // larger covers are converted each time

  bool Find(const uint8_t* bytes, uint32_t length, std::unique_ptr<uint8_t[]>& data, uint32_t& size);

  std::mutex m_lock;  // guards m_entries
  std::deque<SEntry> m_entries;  // the last made first
};
