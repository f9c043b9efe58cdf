#pragma once
// Memory for the reduced frames one thumbnail choice keeps (CFramePicker):
// lent to one grab at a time and kept between files, so that each video does
// not take fresh pages for its pictures. Taken on first use; one thread at a time.
#include <cstddef>
#include <cstdint>
#include <memory>

class CFrameKeep {
public:
  // 100 frames of 160 x 120 take 5.8 MB.
  static constexpr size_t kBytes = size_t{8} << 20;
  uint8_t* Bytes() {
    if (!m_bytes) m_bytes.reset(new uint8_t[kBytes]);
    return m_bytes.get();
  }

private:
  std::unique_ptr<uint8_t[]> m_bytes;
};
