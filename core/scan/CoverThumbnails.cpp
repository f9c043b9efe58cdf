/*
 * Answers a repeated cover from memory and converts a new one through the caller's helper. The
 * lock covers the lookup and the insertion but not the slow conversion between them, so threads do
 * not wait for each other's pictures. Two threads may then convert the same cover at once and both
 * store it.
 */
#include "core/scan/CoverThumbnails.h"

#include <cstring>

#include "core/info/ImageHelper.h"

bool CCoverThumbnails::Convert(CImageHelper& image, const uint8_t* bytes, uint32_t length,
                               std::unique_ptr<uint8_t[]>& data, uint32_t& size) {
  if (length <= kMaxCoverBytes && Find(bytes, length, data, size)) return true;
  if (!image.ConvertThumbnail(bytes, length, data, size) || size == 0) return false;
  if (length > kMaxCoverBytes) return true;
  SEntry entry{std::string(reinterpret_cast<const char*>(bytes), length),
               std::vector<uint8_t>(data.get(), data.get() + size)};
  std::lock_guard<std::mutex> guard(m_lock);
  m_entries.push_front(std::move(entry));
  // A hit does not move its entry forward, so the ninth cover stored drops the oldest, however
  // often that was used.
  if (m_entries.size() > kEntries) m_entries.pop_back();
  return true;
}

bool CCoverThumbnails::Find(const uint8_t* bytes, uint32_t length, std::unique_ptr<uint8_t[]>& data,
                            uint32_t& size) {
  std::lock_guard<std::mutex> guard(m_lock);
  for (const SEntry& entry : m_entries) {
    if (entry.cover.size() != length || std::memcmp(entry.cover.data(), bytes, length) != 0) continue;
    size = static_cast<uint32_t>(entry.thumbnail.size());
    data = std::make_unique<uint8_t[]>(size);
    std::memcpy(data.get(), entry.thumbnail.data(), size);
    return true;
  }
  return false;
}
