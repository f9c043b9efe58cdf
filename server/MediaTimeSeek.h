#pragma once
// A DLNA time-seek request ("TimeSeekRange.dlna.org: npt=..."): the times
// asked for and the byte where the answer starts.
#include <cstdint>
#include <string_view>

class CMediaTimeSeek {
public:
  float Start = 0;       // seconds
  float End = 0;         // seconds; 0 when not given
  bool Seconds = false;  // plain seconds rather than h:m:s

  // Reads "npt=h:m:s-h:m:s", "npt=h:m:s", "npt=s-s", "npt=s-" or "npt=s".
  // False when none fits; times that are no finite numbers are refused too.
  bool Parse(std::string_view value);
  // The byte of `seconds` in a stream of `size` bytes lasting `duration`
  // seconds, in single precision and clamped to 0..size; 0 for an unknown
  // or zero duration.
  static int64_t ByteOf(float seconds, float duration, int64_t size);

  // True for the containers an answer may be cut from at a byte of a time and
  // still decode from its first byte (MPEG transport and program streams).
  static bool CutDecodes(std::string_view container);
  // The packet such a cut lands on: 188 for a transport stream (192 for an
  // .m2ts or .mts file), 2048 for a program stream; 0 where no cut decodes.
  static int CutUnit(std::string_view container, std::string_view path);
};
