#pragma once
// The last step of the YUV to RGB conversion of CFrameRows: its terms are in
// 1/64 of an 8-bit step, and the luma term carries the rounding and
// kClampOffset, so that every sum of a luma and its chroma terms is a
// positive index into kClamp once shifted (the sums lie within about -300 and
// +560 steps of the value for every matrix and range).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace vxm::frames {

constexpr int kUnitShift = 6;
constexpr int kClampOffset = 384;
constexpr std::array<uint8_t, 1024> kClamp = [] {
  std::array<uint8_t, 1024> table{};
  for (int i = 0; i < 1024; ++i)
    table[static_cast<size_t>(i)] = static_cast<uint8_t>(std::clamp(i - kClampOffset, 0, 255));
  return table;
}();

inline uint8_t Clamp(int sum) { return kClamp[static_cast<uint32_t>(sum) >> kUnitShift]; }

}  // namespace vxm::frames
