#include "core/library/RescanSchedule.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kSecondsPerDay = 86400.0;
constexpr double kMaxSeconds = 9.0e18;  // within long long

// The span in whole seconds, half a second added away from zero; a span too
// long for long long (a garbled UpdateLast) counts as the longest one.
long long SpanSeconds(double last, double now) {
  const double seconds = (now - last) * kSecondsPerDay;
  if (!std::isfinite(seconds)) return 0;
  const double rounded = std::trunc(seconds + std::copysign(0.5, seconds));
  return static_cast<long long>(std::clamp(rounded, -kMaxSeconds, kMaxSeconds));
}

}  // namespace

bool CRescanSchedule::IsDue(int32_t updateType, int32_t frequency, double last, double now) {
  const long long seconds = SpanSeconds(last, now);
  switch (updateType) {
    case kMinutes: return seconds / 60 >= frequency;
    case kHours: return seconds / 3600 > frequency;
    case kDays: return seconds / 86400 > frequency;
    default: return false;
  }
}
