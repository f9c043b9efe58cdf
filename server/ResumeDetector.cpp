/*
 * Compares the current clock gap with the one stored by the previous call, so Resumed has to be
 * polled to notice a sleep.
 */
#include "server/ResumeDetector.h"

#include <time.h>

namespace {

std::chrono::milliseconds Read(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return std::chrono::milliseconds(static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
}

}  // namespace

// m_last is initialised by calling m_gap, so m_gap must stay declared first in the class.
CResumeDetector::CResumeDetector(GapReader gap) : m_gap(gap ? std::move(gap) : GapReader(ClockGap)), m_last(m_gap()) {}

std::chrono::milliseconds CResumeDetector::ClockGap() { return Read(CLOCK_BOOTTIME) - Read(CLOCK_MONOTONIC); }

bool CResumeDetector::Resumed() {
  const std::chrono::milliseconds now = m_gap();
  const bool resumed = now - m_last > kThreshold;
  // Stored on every call, so one sleep is reported once and small drifts never add up to the
  // threshold.
  m_last = now;
  return resumed;
}
