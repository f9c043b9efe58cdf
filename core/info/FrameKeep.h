#pragma once
// Memory of one grab kept between files, so that each video does not take
// fresh pages: the reduced frames a thumbnail choice keeps (CFramePicker),
// taken on first use, and the decoder's frame buffers. Lent to one grab at a
// time; one thread at a time.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/info/FramePool.h"

class CFrameKeep {
public:
  // 100 frames of 160 x 120 take 5.8 MB.
  static constexpr size_t kBytes = size_t{8} << 20;
  uint8_t* Bytes() {
    if (!m_bytes) m_bytes.reset(new uint8_t[kBytes]);
    return m_bytes.get();
  }
  CFramePool& Frames() { return m_frames; }

private:
  std::unique_ptr<uint8_t[]> m_bytes;
  CFramePool m_frames;
};
