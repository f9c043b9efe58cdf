#pragma once
// The hash stored with every thumbnail: 64-bit FNV-1a of the picture bytes,
// kept in the table as a signed 64-bit integer with the same bits.
#include <cstddef>
#include <cstdint>

namespace vxm {

constexpr uint64_t kFnv1aOffsetBasis = 0xcbf29ce484222325ULL;
constexpr uint64_t kFnv1aPrime = 0x100000001b3ULL;

constexpr uint64_t Fnv1a64(const uint8_t* data, size_t size) {
  uint64_t hash = kFnv1aOffsetBasis;
  for (size_t i = 0; i < size; ++i) {
    hash ^= data[i];
    hash *= kFnv1aPrime;
  }
  return hash;
}

inline int64_t ThumbnailHash(const uint8_t* data, size_t size) {
  return static_cast<int64_t>(Fnv1a64(data, data ? size : 0));
}

}  // namespace vxm
