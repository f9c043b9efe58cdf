#pragma once
// A "Range: bytes=..." request against a stream whose size may be unknown
// (0) or still growing: the bytes chosen, the "Content-Range" text and
// whether the range is served or refused. How unknown sizes are announced
// depends on the device's size-trick mode and its maximum announced size.
#include <cstdint>
#include <string>
#include <string_view>

class CMediaByteRange {
public:
  enum class EOutcome {
    Satisfied,
    Refused,      // 416, or 206 for the players that want it
    MultiRange,   // 416 with "bytes */size", no body
    Ignored,      // not a range that can be read: the whole answer goes, as without one
  };

  int64_t Start = 0;
  int64_t End = 0;
  bool HasStart = false;
  bool HasEnd = false;
  // Set before Decide when `size` is the whole length of what is sent (a
  // library file, a finished output): ranges are then answered as HTTP
  // defines them. Otherwise the output is still being made and the device's
  // size-trick mode decides.
  bool Complete = false;
  std::string Text;        // "Content-Range" value; empty: none
  int ParseResult = 0;     // kit result of a bound that could not be read

  // `start`/`end` come in as set by a time seek.
  CMediaByteRange(int64_t start, int64_t end) : Start(start), End(end) {}

  EOutcome Decide(std::string_view value, int64_t size, int mode, int64_t maximum, int itemType);

  // Reads an unsigned decimal after blanks and tabs; digits only to the end.
  // KIT_ERROR_INVALID_PARAMETERS, KIT_ERROR_OVERFLOW (above the signed range) or 0.
  static int ParseBound(std::string_view text, int64_t& value);
  // The count of bytes `first` to `last`; -1 when it has no 64-bit value.
  static int64_t Length(int64_t first, int64_t last);
  // True for the size-trick modes that announce the maximum size.
  static bool AnnouncesMaximum(int mode) { return mode == 2 || mode == 4 || mode == 7; }

private:
  EOutcome CompleteTable(int64_t size);
  EOutcome Table(int64_t size, int mode, int64_t maximum, int itemType);
  EOutcome SizeKnown(int64_t size, int mode, int64_t maximum);
  EOutcome SizeUnknown(int mode, int64_t maximum, int itemType);
};
