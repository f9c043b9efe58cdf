#pragma once
// The video metadata document some Samsung television sets read beside a
// video: a fixed head, five chapter marks with one built-in picture each, and
// a fixed tail, CR LF line ends.
#include <cstdint>
#include <string>

class CSamsungMetadata {
public:
  static constexpr size_t kHeadBytes = 546;
  static constexpr size_t kTailBytes = 54;
  static constexpr size_t kPictureChars = 14552;

  // The document for an item of `duration` microseconds.
  static std::string Build(int64_t duration);
};
