#pragma once
// Notices a resume from sleep: the time spent asleep is the growth of the gap
// between CLOCK_BOOTTIME (counts sleep) and CLOCK_MONOTONIC (does not).
#include <chrono>
#include <functional>

class CResumeDetector {
public:
  using GapReader = std::function<std::chrono::milliseconds()>;
  static constexpr std::chrono::milliseconds kThreshold{3000};

  // `gap` reads the current gap (tests inject one); default: the two clocks.
  explicit CResumeDetector(GapReader gap = {});
  // True once per sleep: when the gap grew by more than the threshold since the last call.
  bool Resumed();
  static std::chrono::milliseconds ClockGap();

private:
  GapReader m_gap;
  std::chrono::milliseconds m_last;
};
