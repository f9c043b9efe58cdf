#pragma once
// The process-wide limit on subtitle conversions: at most as many run at once
// as the machine has cores; the other subtitle threads wait for a slot, so a
// folder of subtitle files does not convert hundreds at once (in this process,
// or in ffmpeg processes for what the libraries here cannot convert).
#include <cstddef>

class CSubtitleSlots {
public:
  // Holds one slot for its lifetime (waits for a free one).
  class CSlot {
  public:
    CSlot();
    ~CSlot();
    CSlot(const CSlot&) = delete;
    CSlot& operator=(const CSlot&) = delete;
  };

  static size_t Capacity();
  // Subtitle threads made and not yet gone (they count themselves).
  static int ThreadsAlive();
  static void ThreadMade();
  static void ThreadGone();
};
