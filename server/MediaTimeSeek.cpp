/*
 * Reads the requested times from the header text and maps a time to a byte by its share of the
 * duration. The container helpers tell whether a stream may be cut there and on which packet size.
 * Parse fills the object, while the other functions are static and depend on their arguments
 * alone.
 */
#include "server/MediaTimeSeek.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "common/PathUtils.h"
#include "common/StringUtils.h"

namespace {

constexpr size_t kMaxValue = 128;

float Clock(long long hours, long long minutes, float seconds) {
  // In double: hostile hour counts must not overflow.
  return static_cast<float>((static_cast<double>(hours) * 60 + static_cast<double>(minutes)) * 60) + seconds;
}

bool Finite(float a, float b) { return std::isfinite(a) && std::isfinite(b); }

}  // namespace

bool CMediaTimeSeek::Parse(std::string_view value) {
  if (value.size() > kMaxValue)
    return false;
  const std::string text(value);
  long long h1 = 0, m1 = 0, h2 = 0, m2 = 0;
  float s1 = 0, s2 = 0;
  // The fullest form is tried first because sscanf accepts a matching prefix:
  // "npt=0:01:30-0:02:00" would also fill the three fields below, losing its end, and the last
  // form would read only its first 0.
  if (std::sscanf(text.c_str(), "npt=%lld:%lld:%f-%lld:%lld:%f", &h1, &m1, &s1, &h2, &m2, &s2) == 6) {
    Start = Clock(h1, m1, s1);
    End = Clock(h2, m2, s2);
    // The comma expression clears both times and yields false, so a refused value leaves no
    // infinity behind.
    return Finite(Start, End) || (Start = End = 0, false);
  }
  if (std::sscanf(text.c_str(), "npt=%lld:%lld:%f", &h1, &m1, &s1) == 3) {
    Start = Clock(h1, m1, s1);
    return Finite(Start, 0) || (Start = 0, false);
  }
  const int filled = std::sscanf(text.c_str(), "npt=%f-%f", &s1, &s2);
  if (filled < 1 || !Finite(s1, filled == 2 ? s2 : 0))
    return false;
  Start = s1;
  if (filled == 2 && s2 > 0)
    End = s2;
  Seconds = true;
  return true;
}

// The position assumes an even bit rate: 30 s of 120 s in 1000 bytes gives 0.25 * 1000 = 250. The
// negated comparisons also catch NaN, which fails every ordinary one.
int64_t CMediaTimeSeek::ByteOf(float seconds, float duration, int64_t size) {
  if (!(duration > 0) || !(seconds > 0) || size <= 0)
    return 0;
  const float byte = seconds / duration * static_cast<float>(size);
  // Single precision can round up to the size or beyond; returning the size here keeps the cast
  // below within range.
  if (!(byte < static_cast<float>(size)))
    return size;
  return static_cast<int64_t>(byte);
}

bool CMediaTimeSeek::CutDecodes(std::string_view container) {
  return vxm::EqualsNoCase(container, "mpegts") || vxm::EqualsNoCase(container, "mpeg");
}

int CMediaTimeSeek::CutUnit(std::string_view container, std::string_view path) {
  if (vxm::EqualsNoCase(container, "mpeg")) return 2048;
  if (!vxm::EqualsNoCase(container, "mpegts")) return 0;
  const std::string extension = vxm::Extension(std::string(path));
  return vxm::EqualsNoCase(extension, "m2ts") || vxm::EqualsNoCase(extension, "mts") ? 192 : 188;
}
