// Byte ranges, time seeks and the generated metadata document, as tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "kit/LogManager.h"
#include "kit/Result.h"
#include "server/MediaByteRange.h"
#include "server/MediaTimeSeek.h"
#include "server/SamsungMetadata.h"

namespace {

using E = CMediaByteRange::EOutcome;

// One Range header with the state it meets and the decision expected. Start and end are compared
// only for Satisfied and Refused, so their values in the other rows mean nothing; the text is
// compared in every row.
struct SRangeCase {
  const char* value;
  int64_t size;
  bool complete;  // the size is the whole length (a library file, a finished output)
  // Decides among other things about an empty growing output: bytes=0- is refused in mode 1 but
  // satisfied in mode 2, with kMax as the total.
  int mode;
  E outcome;
  // Both ends are inclusive: 1000 bytes are 0 to 999.
  int64_t start, end;
  const char* text;
};

// 16 GiB, the total announced in mode 2 while the real one is unknown; the last byte in the text
// is then one less, 17179869183.
constexpr int64_t kMax = 17179869184LL;
constexpr bool kWhole = true, kGrowing = false;

// A suffix counts from the end: -300 of 1000 gives 700 to 999, and one longer than the file gives
// all of it. A growing output differs from a whole one: an end of exactly the size (100-1000) is
// cut to 999, but one far beyond it (100-5000) is refused in mode 1, and cut in mode 2. An open
// start beyond the data is refused with its start kept at 2000, where a whole file reports 0 to
// 999.
const SRangeCase kRanges[] = {
    // The whole length known: as HTTP defines ranges.
    {"bytes=0-", 1000, kWhole, 1, E::Satisfied, 0, 999, "bytes 0-999/1000"},
    {"bytes=0-0", 1000, kWhole, 1, E::Satisfied, 0, 0, "bytes 0-0/1000"},
    {"bytes=100-5000", 1000, kWhole, 1, E::Satisfied, 100, 999, "bytes 100-999/1000"},
    {"bytes=999-", 1000, kWhole, 1, E::Satisfied, 999, 999, "bytes 999-999/1000"},
    {"bytes=-300", 1000, kWhole, 1, E::Satisfied, 700, 999, "bytes 700-999/1000"},
    {"bytes=-5000", 1000, kWhole, 1, E::Satisfied, 0, 999, "bytes 0-999/1000"},
    {"bytes=1000-", 1000, kWhole, 1, E::Refused, 0, 999, "bytes */1000"},
    {"bytes=2000-3000", 1000, kWhole, 1, E::Refused, 0, 999, "bytes */1000"},
    {"bytes=-0", 1000, kWhole, 1, E::Refused, 0, 999, "bytes */1000"},
    {"bytes=5-2", 1000, kWhole, 1, E::Refused, 0, 999, "bytes */1000"},
    {"bytes=abc", 1000, kWhole, 1, E::Ignored, 0, 0, ""},
    {"items=0-1", 1000, kWhole, 1, E::Ignored, 0, 0, ""},
    // An output still being made: the size is what is written so far.
    {"bytes=0-", 1000, kGrowing, 1, E::Satisfied, 0, 999, ""},
    {"bytes=100-", 1000, kGrowing, 1, E::Satisfied, 100, 999, ""},
    {"bytes=100-1000", 1000, kGrowing, 1, E::Satisfied, 100, 999, ""},
    {"bytes=-300", 1000, kGrowing, 1, E::Satisfied, 700, 999, ""},
    {"BYTES=10-19", 1000, kGrowing, 1, E::Satisfied, 10, 19, ""},
    {"bytes=100-5000", 1000, kGrowing, 1, E::Refused, 100, 999, "bytes 100-999/1000"},
    {"bytes=2000-", 1000, kGrowing, 1, E::Refused, 2000, 999, ""},
    {"bytes=2000-3000", 1000, kGrowing, 1, E::Refused, 0, 999, "bytes 0-999/1000"},
    {"bytes=5-2", 1000, kGrowing, 1, E::Refused, 5, 2, "bytes */1000"},
    {"bytes=5-2", 0, kGrowing, 1, E::Refused, 5, 2, ""},
    {"bytes=0-99,200-299", 1000, kGrowing, 1, E::MultiRange, 0, 0, "bytes */1000"},
    {"bytes=0-1,2-3", 0, kGrowing, 1, E::MultiRange, 0, 0, "bytes */*"},
    // A Range that cannot be read is no range.
    {"items=0-1", 1000, kGrowing, 1, E::Ignored, 0, 0, ""},
    {"bytes=12", 1000, kGrowing, 1, E::Ignored, 0, 0, ""},
    {"bytes=abc", 0, kGrowing, 1, E::Ignored, 0, 0, ""},
    {"bytes=x-1", 1000, kGrowing, 1, E::Ignored, 0, 1, ""},
    {"bytes=0-99999999999999999999", 1000, kGrowing, 1, E::Ignored, 0, 0, ""},
    {"bytes=--5", 1000, kGrowing, 1, E::Ignored, 0, 0, ""},
    {"bytes=-", 1000, kGrowing, 1, E::Ignored, 0, 0, ""},
    {"bytes=0-0", 1000, kGrowing, 1, E::Satisfied, 0, 0, ""},
    {"bytes=0-0", 0, kGrowing, 1, E::Satisfied, 0, 0, ""},
    {"bytes=0-", 0, kGrowing, 2, E::Satisfied, 0, 0, "bytes 0-17179869183/17179869184"},
    {"bytes=0-", 0, kGrowing, 1, E::Refused, 0, 0, ""},
    {"bytes=0-4999", 3000000, kGrowing, 2, E::Satisfied, 0, 4999, ""},
    {"bytes=0-5000000", 3000000, kGrowing, 2, E::Satisfied, 0, 2999999, "bytes 0-2999999/17179869184"},
    {"bytes=10-", 0, kGrowing, 1, E::Refused, 10, 0, ""},
    {"bytes=0-9223372036854775807", 0, kGrowing, 1, E::Satisfied, 0, INT64_MAX, ""},
    {"bytes=-9223372036854775807", 0, kGrowing, 1, E::Satisfied, 0, INT64_MAX, ""},
};

TEST(MediaRange, DecisionTable) {
  for (const SRangeCase& c : kRanges) {
    // A new object for each row, so nothing is carried over from the row before. Complete has to
    // be set before Decide, whose outcome depends on it.
    CMediaByteRange range(0, 0);
    range.Complete = c.complete;
    const std::string name = std::string(c.value) + (c.complete ? " (whole)" : " (growing)");
    EXPECT_EQ(range.Decide(c.value, c.size, c.mode, kMax, 11), c.outcome) << name;
    if (c.outcome == E::Satisfied || c.outcome == E::Refused) {
      EXPECT_EQ(range.Start, c.start) << name;
      EXPECT_EQ(range.End, c.end) << name;
    }
    // Also checked for an ignored range, which must leave the text empty.
    EXPECT_EQ(range.Text, c.text) << name;
  }
}

TEST(MediaRange, BoundsAreDigitsWithinTheSignedRange) {
  int64_t value = 0;
  // Leading spaces and tabs are skipped; a blank between digits, as in the list below, is an
  // error.
  EXPECT_EQ(CMediaByteRange::ParseBound(" \t42", value), KIT_SUCCESS);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(CMediaByteRange::ParseBound("9223372036854775807", value), KIT_SUCCESS);
  // One more than the largest signed 64-bit value. It has its own error, apart from that for text
  // that is no number.
  EXPECT_EQ(CMediaByteRange::ParseBound("9223372036854775808", value), KIT_ERROR_OVERFLOW);
  for (const char* bad : {"", " ", "4 2", "-1", "+1", "1x"})
    EXPECT_EQ(CMediaByteRange::ParseBound(bad, value), KIT_ERROR_INVALID_PARAMETERS) << bad;
}

TEST(MediaRange, LengthsBeyondTheSignedRangeAreInvalid) {
  // End minus start plus one, as both ends count: 999 - 100 + 1 = 900. Reversed bounds are not
  // caught here and give 5 to 2 = -2.
  EXPECT_EQ(CMediaByteRange::Length(100, 999), 900);
  EXPECT_EQ(CMediaByteRange::Length(5, 2), -2);
  EXPECT_EQ(CMediaByteRange::Length(1, INT64_MAX), INT64_MAX);
  // From 1 the length just fits; from 0 it would be one more than the type holds, so -1 is
  // returned instead of an overflow. DecisionTable has satisfied ranges with these very bounds.
  EXPECT_EQ(CMediaByteRange::Length(0, INT64_MAX), -1);
  EXPECT_EQ(CMediaByteRange::Length(-1, INT64_MAX), -1);
}

TEST(MediaTimeSeek, ParseTable) {
  // The flag seconds tells plain seconds (600.5) from the clock form, where 0:01:00.5 is 60.5. An
  // end of 0 stands for an open end and also for one that is not usable, as in 10--5.
  struct SCase {
    const char* value;
    bool ok;
    float start, end;
    bool seconds;
  } const cases[] = {
      {"npt=00:10:00.0-", true, 600, 0, false},
      {"npt=0:01:00.5-0:02:00", true, 60.5f, 120, false},
      {"npt=600.0-", true, 600, 0, true},
      {"npt=600.5-", true, 600.5f, 0, true},
      {"npt=10-20", true, 10, 20, true},
      {"npt=10--5", true, 10, 0, true},
      {"npt=0-", true, 0, 0, true},
      {"npt=abc", false, 0, 0, false},
      {"bytes=0-", false, 0, 0, false},
      {"npt=inf-", false, 0, 0, false},
      {"npt=nan-", false, 0, 0, false},
      {"npt=99999999999999999999:0:0-", true, 0, 0, false},
  };
  for (const SCase& c : cases) {
    CMediaTimeSeek seek;
    EXPECT_EQ(seek.Parse(c.value), c.ok) << c.value;
    // Rows that fail or have a start of 0 test only the return value; so the clock time with too
    // many digits must be accepted, but its result is not compared.
    if (!c.ok || c.start == 0) continue;
    EXPECT_FLOAT_EQ(seek.Start, c.start) << c.value;
    EXPECT_FLOAT_EQ(seek.End, c.end) << c.value;
    EXPECT_EQ(seek.Seconds, c.seconds) << c.value;
  }
}

TEST(MediaTimeSeek, BytesAreClampedToTheFile) {
  // The time's share of the duration is applied to the size: 600 of 1200 is half, so 500000 of
  // 1000000.
  EXPECT_EQ(CMediaTimeSeek::ByteOf(600, 1200, 1000000), 500000);
  EXPECT_EQ(CMediaTimeSeek::ByteOf(600, 1200, 1000), 500);
  EXPECT_EQ(CMediaTimeSeek::ByteOf(5000, 1200, 1000), 1000);
  // Far beyond what a 64-bit integer holds: converting such a float unclamped would be undefined.
  // The result stops at the size, one past the last byte.
  EXPECT_EQ(CMediaTimeSeek::ByteOf(1e30f, 1200, 1000), 1000);
  // An unknown duration of 0 gives the start of the file instead of a division by zero.
  EXPECT_EQ(CMediaTimeSeek::ByteOf(600, 0, 1000), 0);
  EXPECT_EQ(CMediaTimeSeek::ByteOf(-5, 1200, 1000), 0);
}

TEST(SamsungMetadata, LengthFollowsTheTimePoints) {
  for (const int64_t duration : {int64_t{0}, int64_t{600000000}, int64_t{7200000000}}) {
    const std::string text = CSamsungMetadata::Build(duration);
    // The division must come first, as it drops the remainder: 600000000 / 360 is 1666666, times
    // 60 is 99999960, not 100000000.
    const int64_t step = duration / 360 * 60;
    size_t digits = 0;
    // The five multiples of the step are the only part whose width varies: 99999960 has 8 digits
    // and the next four have 9, so 44; a duration of 0 gives five single digits.
    for (int i = 1; i <= 5; ++i) digits += std::to_string(step * i).size();
    EXPECT_EQ(text.size(), 546 + 5 * (153 + 14552) + digits + 54) << duration;
    // The closing tag with its line end is 16 characters, so the last match must lie exactly at
    // the end of the text.
    EXPECT_EQ(text.rfind("</SEC:SECMeta>\r\n"), text.size() - 16);
  }
}

}  // namespace
