// The number, size, duration and date texts of the manager, and the core's
// text helpers under them, with the separators pinned.
#include <gtest/gtest.h>

#include <QString>

#include <clocale>
#include <cstdint>
#include <string>

#include "common/TimeUtils.h"
#include "core/db/DBFuncs.h"
#include "core/library/DBItemFile.h"
#include "manager/shell/DisplayFormat.h"

namespace {

// Durations are counted in microseconds, so the table writes seconds as multiples of this; 60 *
// kSecond - 1 is the last microsecond before a full minute.
constexpr int64_t kSecond = 1000000;

// Separators pinned for one test; the defaults of the process come back after.
class CSeparators {
public:
  // The initializers read the current pair before the body replaces it; read after SetSeparators,
  // they would save the test's own values.
  CSeparators(const char* decimal, const char* thousand)
      : m_decimal(CDBFuncs::GetDecimalSeparator()), m_thousand(CDBFuncs::GetThousandSeparator()) {
    CDBFuncs::SetSeparators(decimal, thousand);
  }
  // Nested objects go in reverse order of construction, so each puts back what the one before it
  // had set.
  ~CSeparators() { CDBFuncs::SetSeparators(m_decimal, m_thousand); }

private:
  // Held as strings of their own, so the saved text does not depend on storage that SetSeparators
  // changes.
  std::string m_decimal;
  std::string m_thousand;
};

struct SDurationCase {
  int64_t micros;
  const char* text;
};

// Zero and negative values have no duration, and fractions of a second are cut, not rounded. From
// one day on the text turns to words, drops the seconds and leaves out parts that are zero:
// INT64_MAX is 106751991 days, 4 hours, 0 minutes and 54 seconds, shown as "106751991 days 4
// hours".
TEST(DisplayFormat, Durations) {
  const SDurationCase cases[] = {
      {0, "<n/a>"},
      {-5, "<n/a>"},
      {1, "0 seconds"},
      {60 * kSecond - 1, "59 seconds"},
      {60 * kSecond, "1:00"},
      {3599 * kSecond, "59:59"},
      {3600 * kSecond, "1:00:00"},
      {86400 * kSecond - 1, "23:59:59"},
      {86400 * kSecond, "1 day"},
      {(86400 + 3600 + 60 + 1) * kSecond, "1 day 1 hour 1 minute"},
      {(2 * 86400) * kSecond, "2 days"},
      {(3 * 86400 + 2 * 3600 + 59) * kSecond, "3 days 2 hours"},
      {(86400 + 5 * 60) * kSecond, "1 day 5 minutes"},
      {INT64_MAX, "106751991 days 4 hours"},
  };
  for (const SDurationCase& c : cases) EXPECT_EQ(FormatDuration(c.micros).toStdString(), c.text) << c.micros;
}

struct SSizeCase {
  int64_t bytes;
  // Raises the size at which the next unit takes over: bytes last through 10,240 with 1 and
  // through 102,400 with 10.
  int factor;
  const char* text;
};

// The limit itself still belongs to the smaller unit: 10240 stays in bytes, while 10241 / 1024
// gives "10.0 kBs". Bytes carry no decimals, the larger units one. The pairs on either side of a
// limit hold this for kBs, MBs and GBs.
TEST(DisplayFormat, SizesWithCommaGrouping) {
  CSeparators pinned(".", ",");
  const SSizeCase cases[] = {
      {0, 1, "0 bytes"},
      {999, 1, "999 bytes"},
      {10240, 1, "10,240 bytes"},
      {10241, 1, "10.0 kBs"},
      {10485760, 1, "10,240.0 kBs"},
      {10485761, 1, "10.0 MBs"},
      {107374182400LL, 1, "102,400.0 MBs"},
      {107374182401LL, 1, "100.0 GBs"},
      {102400, 10, "102,400 bytes"},
      {102401, 10, "100.0 kBs"},
      {1536LL * 1024 * 1024 * 1024, 1, "1,536.0 GBs"},
  };
  for (const SSizeCase& c : cases) EXPECT_EQ(FormatSize(c.bytes, c.factor).toStdString(), c.text) << c.bytes;
}

// With the two signs swapped, both the grouping and the decimal sign must follow the pinned pair;
// a fixed point or comma would show here.
TEST(DisplayFormat, SizesWithPointGrouping) {
  CSeparators pinned(",", ".");
  EXPECT_EQ(FormatSize(10240, 1).toStdString(), "10.240 bytes");
  EXPECT_EQ(FormatSize(10485760, 1).toStdString(), "10.240,0 kBs");
}

struct SRateCase {
  int64_t bits;
  const char* text;
};

// A unit is kept through 8,192 of it, and each step divides by 1024. The quotient is cut, not
// rounded: 1500000 / 1024 is 1464.8 and shows as 1,464. The leading space and the parentheses
// belong to the text.
TEST(DisplayFormat, BitRates) {
  CSeparators pinned(".", ",");
  const SRateCase cases[] = {
      {0, " (0 bits/s)"},
      {8192, " (8,192 bits/s)"},
      {8193, " (8 kbit/s)"},
      {8388608, " (8,192 kbit/s)"},
      {8388609, " (8 Mbit/s)"},
      {8589934592LL, " (8,192 Mbit/s)"},
      {8589934593LL, " (8 Gbit/s)"},
      {1500000, " (1,464 kbit/s)"},
  };
  for (const SRateCase& c : cases) EXPECT_EQ(FormatBitrate(c.bits).toStdString(), c.text) << c.bits;
}

struct SGroupCase {
  const char* text;
  const char* decimal;
  const char* thousand;
  const char* grouped;
};

// Groups of three are counted leftwards from the decimal separator, or from the end without one. A
// sign gets no separator behind it, so "-123456" becomes "-123,456", and an empty thousand
// separator leaves the text alone.
TEST(DisplayFormat, ThousandSeparators) {
  const SGroupCase cases[] = {
      {"1234567.5", ".", ",", "1,234,567.5"},
      {"1234567,5", ",", ".", "1.234.567,5"},
      {"999", ".", ",", "999"},
      {"1000", ".", ",", "1,000"},
      {"", ".", ",", ""},
      {"-123456", ".", ",", "-123,456"},
      {"-1234", ".", ",", "-1,234"},
      {"123456", ".", "", "123456"},
      {"1,000", ".", ",", "1,,000"},  // grouping twice is not looked for
  };
  for (const SGroupCase& c : cases) {
    // Made anew in each round, so the pair is restored before the next case sets its own.
    CSeparators pinned(c.decimal, c.thousand);
    std::string text = c.text;
    CDBFuncs::AddThousandSeparators(text);
    EXPECT_EQ(text, c.grouped) << c.text;
  }
  CSeparators pinned(".", ",");
  EXPECT_EQ(CDBFuncs::GetInt64Text(1000), "1,000");
  EXPECT_EQ(CDBFuncs::GetInt64Text(999), "999");
  // The magnitude of INT64_MIN does not fit in int64_t, so negating the value before printing it
  // would overflow.
  EXPECT_EQ(CDBFuncs::GetInt64Text(INT64_MIN), "-9,223,372,036,854,775,808");
  // One decimal is kept, rounded: 1234.56 gives 1,234.6.
  EXPECT_EQ(CDBFuncs::GetFloatText(1234.56f), "1,234.6");
  CSeparators german(",", ".");
  EXPECT_EQ(CDBFuncs::GetFloatText(1234567.0f), "1.234.567,0");
}

// The hour defaults to noon, so cases that give only a day stay well away from midnight.
double Ole(int year, int month, int day, int hour = 12, int minute = 0, int second = 0) {
  vxm::COleDateTime parts;
  parts.year = year;
  parts.month = month;
  parts.day = day;
  parts.hour = hour;
  parts.minute = minute;
  parts.second = second;
  double ole = 0;
  // EXPECT, because ASSERT cannot be used in a function that returns a value; a failed conversion
  // is still reported.
  EXPECT_TRUE(vxm::DateTimeToOle(parts, ole));
  return ole;
}

struct SDateGroupCase {
  double date;
  const char* group;
};

// Calendar days count, not elapsed hours: 23:00 on 14 March is only 11.5 hours before now, yet it
// is "Yesterday". The bounds are inclusive: 8 March is 7 days back and in "Last 7 days", 7 March
// falls in the next group. Only the future has a 90 day group, which ends on 13 June.
TEST(DisplayFormat, DateGroupsSeenFromAnInjectedNow) {
  const double now = Ole(2024, 3, 15, 10, 30);
  const SDateGroupCase cases[] = {
      {0, "No date"},
      {Ole(2024, 3, 15, 0, 0, 1), "Today"},
      {Ole(2024, 3, 15, 23, 59, 59), "Today"},
      {Ole(2024, 3, 14, 23, 0), "Yesterday"},
      {Ole(2024, 3, 16, 1, 0), "Tomorrow"},
      {Ole(2024, 3, 8), "Last 7 days"},
      {Ole(2024, 3, 7), "Last 14 days"},
      {Ole(2024, 2, 14), "Last 30 days"},
      {Ole(2024, 2, 13), "Past"},
      {Ole(2023, 8, 28), "Past"},
      {Ole(2024, 3, 22), "Next 7 days"},
      {Ole(2024, 3, 29), "Next 14 days"},
      {Ole(2024, 4, 14), "Next 30 days"},
      {Ole(2024, 4, 15), "Next 90 days"},
      {Ole(2024, 6, 13), "Next 90 days"},
      {Ole(2024, 6, 14), "Future"},
      {Ole(2024, 2, 29), "Last 30 days"},  // across a leap day
  };
  for (const SDateGroupCase& c : cases)
    EXPECT_EQ(DateGroupCaption(c.date, now).toStdString(), c.group) << c.date;
}

TEST(DisplayFormat, DateCaptionsInTheCLocale) {
  // Copied into a string, because a later setlocale call may overwrite the text its result points
  // to.
  const std::string saved = std::setlocale(LC_TIME, nullptr);
  std::setlocale(LC_TIME, "C");
  // The whole year, never two digits.
  EXPECT_EQ(FormatDate(Ole(2024, 3, 15, 10, 30, 5), true).toStdString(), "Fri 03/15/2024 10:30:05");
  EXPECT_EQ(FormatDate(Ole(2024, 3, 15, 10, 30, 5), false).toStdString(), "Fri 03/15/2024");
  // This is day zero of OLE dates at 6:00, stored as 0.25. It must still print, since only the
  // value 0 means no date.
  EXPECT_EQ(FormatDate(Ole(1899, 12, 30, 6, 0), true).toStdString(), "Sat 12/30/1899 06:00:00");
  EXPECT_EQ(FormatDate(0, true).toStdString(), "");
  // A day count far beyond the year 9999 gives an empty text.
  EXPECT_EQ(FormatDate(1e12, true).toStdString(), "");
  std::setlocale(LC_TIME, saved.c_str());
}

TEST(TextHelpers, EscapeXmlSubtitleNamesAndDescriptions) {
  // The apostrophe is escaped, the double quote is not.
  EXPECT_EQ(CDBFuncs::EscapeXML(std::string_view("a&b<c>'d\"e")), "a&amp;b&lt;c&gt;&apos;d\"e");
  std::string twice = "&amp;";
  CDBFuncs::EscapeXML(twice);
  EXPECT_EQ(twice, "&amp;amp;");
  // Only single flag values with a name give a text; a combination such as 3 (1 and 2) gives an
  // empty one.
  const std::pair<int, const char*> names[] = {{1, "SRT"}, {2, "SMI"}, {4, "SUB"},  {8, ""},     {16, "MTA"},
                                               {32, "IFO"}, {64, "ASS"}, {128, ""}, {256, "MDVD"}, {512, "IDX"},
                                               {0, ""},    {3, ""},    {-1, ""}};
  for (const auto& [type, name] : names) EXPECT_EQ(CDBFuncs::GetSubtitleTypeName(type), name) << type;

  CDBItemFile file;
  file.ID = 42;
  file.ThumbnailID = 7;
  EXPECT_EQ(CDBFuncs::DescribeImageItem(file), "Image, DB: 42, Thumb: 7");
  EXPECT_EQ(CDBFuncs::DescribeAudioItem(file), "Audio, DB: 42, Thumb: 7");
  auto stream = std::make_unique<CDBStream>();
  stream->Codec = "h264";
  stream->CodecID = 27;
  stream->Bitrate = 4000000;
  // Thousandths of a frame per second, shown with two decimals: 23976 becomes 23.98.
  stream->Framerate = 23976;
  stream->Level = 41;
  stream->Profile = 100;
  stream->Flags = 0x10;
  stream->Flags2 = 0xff;
  file.VideoStreams.push_back(std::move(stream));
  EXPECT_EQ(CDBFuncs::DescribeVideoItem(file),
            "Video, DB: 42, Thumb: 7\r\nS [h264, 27], bitrate: 4000000, framerate: 23.98, level: 41, profile: 100, "
            "flags: 0x10, flags2: 0xFF\r\n");
}

}  // namespace
