#include "kit/DateTimeParser.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* text;
  CDateTimeParser::EFormat format;
  bool ok;
  int year, month, day, hours, minutes, seconds, timezone;
};

constexpr auto W3C = CDateTimeParser::FORMAT_W3C;
constexpr auto ANSI = CDateTimeParser::FORMAT_ANSI;
constexpr auto R1123 = CDateTimeParser::FORMAT_RFC_1123;
constexpr auto R1036 = CDateTimeParser::FORMAT_RFC_1036;

const Case kCases[] = {
    {"1994-11-06", W3C, true, 1994, 11, 6, 0, 0, 0, 0},
    {"1994-11-06T08:49", W3C, true, 1994, 11, 6, 8, 49, 0, 0},
    {"1994-11-06T08:49:37Z", W3C, true, 1994, 11, 6, 8, 49, 37, 0},
    {"1994-11-06T08:49:37.250+02:00", W3C, true, 1994, 11, 6, 8, 49, 37, 120},
    {"1994-11-06T08:49:37-05:30", W3C, true, 1994, 11, 6, 8, 49, 37, -330},
    {"2012-02-29", W3C, true, 2012, 2, 29, 0, 0, 0, 0},
    {"2011-02-29", W3C, false, 0, 0, 0, 0, 0, 0, 0},
    {"2010-02-31T10:00:00", W3C, false, 0, 0, 0, 0, 0, 0, 0},
    {"2010-12-25T24:00:00", W3C, false, 0, 0, 0, 0, 0, 0, 0},
    {"2010-12-25 10:11:12", W3C, false, 0, 0, 0, 0, 0, 0, 0},
    {"2010-12-25T10:11:12junk", W3C, false, 0, 0, 0, 0, 0, 0, 0},
    {"Sun Nov  6 08:49:37 1994", ANSI, true, 1994, 11, 6, 8, 49, 37, 0},
    {"Sat Dec 25 23:59:59 2010", ANSI, true, 2010, 12, 25, 23, 59, 59, 0},
    {"Sun Nov 31 08:49:37 1994", ANSI, false, 0, 0, 0, 0, 0, 0, 0},
    {"Sun, 06 Nov 1994 08:49:37 GMT", R1123, true, 1994, 11, 6, 8, 49, 37, 0},
    {"Sun, 06 Nov 1994 08:49:37 +0100", R1123, true, 1994, 11, 6, 8, 49, 37, 60},
    {"Sun, 06 nov 1994 08:49:37 GMT", R1123, false, 0, 0, 0, 0, 0, 0, 0},
    {"Sun, 06 Nov 1994 08:49:37", R1123, false, 0, 0, 0, 0, 0, 0, 0},
    {"Sunday, 06-Nov-94 08:49:37 GMT", R1036, true, 1994, 11, 6, 8, 49, 37, 0},
    {"Friday, 31-Dec-10 08:49:37 GMT", R1036, true, 2010, 12, 31, 8, 49, 37, 0},
    {"Sun, 06-Nov-94 08:49:37 GMT", R1036, false, 0, 0, 0, 0, 0, 0, 0},
    {"", W3C, false, 0, 0, 0, 0, 0, 0, 0},
};

}  // namespace

TEST(DateTimeParser, Table) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    CDateTime dt;
    ASSERT_EQ(CDateTimeParser::Parse(c.text, c.format, dt), c.ok);
    if (!c.ok)
      continue;
    EXPECT_EQ(dt.year, c.year);
    EXPECT_EQ(dt.month, c.month);
    EXPECT_EQ(dt.day, c.day);
    EXPECT_EQ(dt.hours, c.hours);
    EXPECT_EQ(dt.minutes, c.minutes);
    EXPECT_EQ(dt.seconds, c.seconds);
    EXPECT_EQ(dt.timezone, c.timezone);
  }
}

TEST(DateTimeParser, FractionBecomesNanoseconds) {
  CDateTime dt;
  ASSERT_TRUE(CDateTimeParser::Parse("2010-12-25T10:11:12.5Z", W3C, dt));
  EXPECT_EQ(dt.nanoseconds, 500000000);
}

TEST(DateTimeParser, AnyTriesEveryForm) {
  CDateTime dt;
  EXPECT_TRUE(CDateTimeParser::ParseAny("Sun Nov  6 08:49:37 1994", dt));
  EXPECT_TRUE(CDateTimeParser::ParseAny("2010-12-25", dt));
  EXPECT_TRUE(CDateTimeParser::ParseAny("Sun, 06 Nov 1994 08:49:37 GMT", dt));
  EXPECT_TRUE(CDateTimeParser::ParseAny("Sunday, 06-Nov-94 08:49:37 GMT", dt));
  EXPECT_FALSE(CDateTimeParser::ParseAny("25/12/2010", dt));
}

TEST(DateTimeParser, FailureLeavesTheOutputAlone) {
  CDateTime dt;
  dt.year = 1234;
  EXPECT_FALSE(CDateTimeParser::Parse("2010-13-01", W3C, dt));
  EXPECT_EQ(dt.year, 1234);
}
