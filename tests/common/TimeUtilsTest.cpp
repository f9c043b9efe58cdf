#include "common/TimeUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <optional>
#include <string>

namespace {

using vxm::COleDateTime;

// Sets TZ for one scope and restores the old value.
class CZoneGuard {
public:
  explicit CZoneGuard(const char* zone) {
    if (const char* old = std::getenv("TZ"))
      m_old = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~CZoneGuard() {
    if (m_old)
      setenv("TZ", m_old->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

private:
  std::optional<std::string> m_old;
};

void ExpectDate(const COleDateTime& dt, int y, int mo, int d, int h, int mi, int s) {
  EXPECT_TRUE(dt.valid);
  EXPECT_EQ(dt.year, y);
  EXPECT_EQ(dt.month, mo);
  EXPECT_EQ(dt.day, d);
  EXPECT_EQ(dt.hour, h);
  EXPECT_EQ(dt.minute, mi);
  EXPECT_EQ(dt.second, s);
}

constexpr double kSecond = 1.0 / 86400;

TEST(TimeUtils, FileTimeTable) {
  struct Case {
    int64_t unix_seconds, micros, filetime;
  };
  const Case cases[] = {
      {0, 0, 116444736000000000LL},                 // 1970-01-01 UTC
      {-11644473600LL, 0, 0},                       // 1601-01-01 UTC
      {946684800, 0, 125911584000000000LL},         // 2000-01-01 UTC
      {1, 500000, 116444736015000000LL},
      {-1, 999999, 116444736000000000LL - 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filetime);
    EXPECT_EQ(vxm::UnixToFileTime(c.unix_seconds, c.micros), c.filetime);
    EXPECT_EQ(vxm::FileTimeToUnix(c.filetime), c.unix_seconds);  // rounded down
  }
  const int64_t now = vxm::FileTimeNow();
  EXPECT_LE(std::llabs(vxm::FileTimeToUnix(now) - time(nullptr)), 2);
}

TEST(TimeUtils, OleDateTable) {
  struct Case {
    double ole;
    int y, mo, d, h, mi, s;
    bool canonical;  // DateTimeToOle gives the same value back
  };
  const Case cases[] = {
      {0.0, 1899, 12, 30, 0, 0, 0, true},
      {1.0, 1899, 12, 31, 0, 0, 0, true},
      {60.0, 1900, 2, 28, 0, 0, 0, true},
      {61.0, 1900, 3, 1, 0, 0, 0, true},
      {25569.0, 1970, 1, 1, 0, 0, 0, true},
      {36526.0, 2000, 1, 1, 0, 0, 0, true},
      {45000.5, 2023, 3, 15, 12, 0, 0, true},
      {-1.25, 1899, 12, 29, 6, 0, 0, true},
      {-0.5, 1899, 12, 30, 12, 0, 0, false},  // same moment as 0.5
      {-657434.0, 100, 1, 1, 0, 0, 0, true},
      {2958465.0 + 86399 * kSecond, 9999, 12, 31, 23, 59, 59, true},
      // Rounding to the nearest second, carrying into the next day.
      {0.5 + 0.4 * kSecond, 1899, 12, 30, 12, 0, 0, false},
      {0.5 + 0.6 * kSecond, 1899, 12, 30, 12, 0, 1, false},
      {0.99999999, 1899, 12, 31, 0, 0, 0, false},
      {-1.99999999, 1899, 12, 30, 0, 0, 0, false},
      {-2.0 - 0.6 * kSecond, 1899, 12, 28, 0, 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::setprecision(17) << c.ole);
    const COleDateTime dt = vxm::OleToDateTime(c.ole);
    ExpectDate(dt, c.y, c.mo, c.d, c.h, c.mi, c.s);
    double back = NAN;
    ASSERT_TRUE(vxm::DateTimeToOle(dt, back));
    if (c.canonical) {
      EXPECT_NEAR(back, c.ole, 1e-9);
    }
    ExpectDate(vxm::OleToDateTime(back), c.y, c.mo, c.d, c.h, c.mi, c.s);
  }
}

TEST(TimeUtils, OleInvalid) {
  for (double ole : {-657435.0, 2958466.0, 2958465.999999999, double(NAN), double(INFINITY)})
    EXPECT_FALSE(vxm::OleToDateTime(ole).valid) << ole;
  const COleDateTime bad[] = {
      {1900, 2, 29, 0, 0, 0, true}, {2023, 2, 29, 0, 0, 0, true}, {2024, 4, 31, 0, 0, 0, true},
      {2024, 13, 1, 0, 0, 0, true},  {2024, 1, 1, 24, 0, 0, true}, {2024, 1, 1, 0, 0, 60, true},
      {99, 12, 31, 0, 0, 0, true},   {10000, 1, 1, 0, 0, 0, true},
  };
  double ole = 0;
  for (const COleDateTime& dt : bad)
    EXPECT_FALSE(vxm::DateTimeToOle(dt, ole)) << dt.year << '-' << dt.month << '-' << dt.day;
  EXPECT_TRUE(vxm::DateTimeToOle({2024, 2, 29, 23, 59, 59, false}, ole));
  time_t unix_seconds = 0;
  EXPECT_FALSE(vxm::OleToUnix(NAN, unix_seconds));
}

// Local time through both sides of the DST changes of two zones.
TEST(TimeUtils, UnixOleThroughLocalTime) {
  struct Case {
    const char* zone;
    time_t unix_seconds;
    int y, mo, d, h, mi, s;
    bool repeated;  // a local time the autumn change shows twice
  };
  const Case cases[] = {
      {"UTC", 0, 1970, 1, 1, 0, 0, 0, false},
      {"Europe/Berlin", 1711803600, 2024, 3, 30, 14, 0, 0, false},
      {"Europe/Berlin", 1711846799, 2024, 3, 31, 1, 59, 59, false},
      {"Europe/Berlin", 1711846800, 2024, 3, 31, 3, 0, 0, false},
      {"Europe/Berlin", 1711890000, 2024, 3, 31, 15, 0, 0, false},
      {"Europe/Berlin", 1729987199, 2024, 10, 27, 1, 59, 59, false},
      {"Europe/Berlin", 1729990800, 2024, 10, 27, 2, 0, 0, true},
      {"Europe/Berlin", 1729994400, 2024, 10, 27, 3, 0, 0, false},
      {"Europe/Berlin", 1730034000, 2024, 10, 27, 14, 0, 0, false},
      {"America/New_York", 1710053999, 2024, 3, 10, 1, 59, 59, false},
      {"America/New_York", 1710054000, 2024, 3, 10, 3, 0, 0, false},
      {"America/New_York", 1730609999, 2024, 11, 3, 0, 59, 59, false},
      {"America/New_York", 1730613599, 2024, 11, 3, 1, 59, 59, true},
      {"America/New_York", 1730617200, 2024, 11, 3, 2, 0, 0, false},
      {"America/New_York", 1730656800, 2024, 11, 3, 13, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.zone << ' ' << c.unix_seconds);
    CZoneGuard zone(c.zone);
    const double ole = vxm::UnixToOle(c.unix_seconds);
    ExpectDate(vxm::OleToDateTime(ole), c.y, c.mo, c.d, c.h, c.mi, c.s);
    time_t back = 0;
    ASSERT_TRUE(vxm::OleToUnix(ole, back));
    if (c.repeated) {
      EXPECT_TRUE(back == c.unix_seconds || std::llabs(back - c.unix_seconds) == 3600);
    } else {
      EXPECT_EQ(back, c.unix_seconds);
    }
    EXPECT_DOUBLE_EQ(vxm::UnixToOle(back), ole);
  }
  // 02:30 on the spring change in Berlin is never shown: an hour either side.
  CZoneGuard zone("Europe/Berlin");
  double skipped = 0;
  ASSERT_TRUE(vxm::DateTimeToOle({2024, 3, 31, 2, 30, 0, true}, skipped));
  time_t back = 0;
  ASSERT_TRUE(vxm::OleToUnix(skipped, back));
  EXPECT_TRUE(back == 1711845000 || back == 1711848600) << back;
}

TEST(TimeUtils, OleSpanRoundsToSeconds) {
  struct Case {
    double days;
    long long d;
    int h, mi, s;
    double total;
  };
  const Case cases[] = {
      {0.0, 0, 0, 0, 0, 0},
      {1.5, 1, 12, 0, 0, 129600},
      {0.5 * kSecond, 0, 0, 0, 1, 1},  // half a second rounds away from zero
      {-0.5 * kSecond, 0, 0, 0, -1, -1},
      {0.4 * kSecond, 0, 0, 0, 0, 0},
      {-1.25 - 61 * kSecond, -1, -6, -1, -1, -108061},
      {2.0 + (3 * 3600 + 4 * 60 + 5.49) * kSecond, 2, 3, 4, 5, 183845},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.days);
    const vxm::COleSpan span = vxm::OleSpan(c.days);
    EXPECT_EQ(span.days, c.d);
    EXPECT_EQ(span.hours, c.h);
    EXPECT_EQ(span.minutes, c.mi);
    EXPECT_EQ(span.seconds, c.s);
    EXPECT_EQ(span.total_seconds, c.total);
  }
  EXPECT_EQ(vxm::OleSpan(NAN).total_seconds, 0);
}

}  // namespace
