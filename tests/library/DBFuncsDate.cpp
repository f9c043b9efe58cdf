#include <gtest/gtest.h>

#include <memory>

#include "core/db/DBFuncs.h"
#include "kit/LogManager.h"

namespace {

struct Case {
  const char* text;
  bool ok;
  int year, month, day, hour, minute, second;
};

const Case kCases[] = {
    // Fixed forms; a written time zone is not applied.
    {"2010-12-25", true, 2010, 12, 25, 0, 0, 0},
    {"2010-12-25T10:11:12", true, 2010, 12, 25, 10, 11, 12},
    {"2010-12-25T10:11:12+05:00", true, 2010, 12, 25, 10, 11, 12},
    {"2010-12-25T10:11Z", true, 2010, 12, 25, 10, 11, 0},
    {"2010-12-25 10:11:12", true, 2010, 12, 25, 10, 11, 12},
    {" 2010-12-25 ", true, 2010, 12, 25, 0, 0, 0},
    {"Sat, 25 Dec 2010 10:11:12 GMT", true, 2010, 12, 25, 10, 11, 12},
    {"Saturday, 25-Dec-10 10:11:12 GMT", true, 2010, 12, 25, 10, 11, 12},
    {"Sat Dec 25 10:11:12 2010", true, 2010, 12, 25, 10, 11, 12},
    // Exif dates: colons after the year and the month.
    {"2010:12:25 10:11:12", true, 2010, 12, 25, 10, 11, 12},
    {"2012:02:29 00:00:01", true, 2012, 2, 29, 0, 0, 1},
    {"2011:02:29 00:00:01", false, 0, 0, 0, 0, 0, 0},
    // A year alone, 1901 to 2099.
    {"1901", true, 1901, 1, 1, 0, 0, 0},
    {"2099", true, 2099, 1, 1, 0, 0, 0},
    {"1900", false, 0, 0, 0, 0, 0, 0},
    {"2100", false, 0, 0, 0, 0, 0, 0},
    {"20x0", false, 0, 0, 0, 0, 0, 0},
    // Slashes: day first, else month first.
    {"25/12/2010", true, 2010, 12, 25, 0, 0, 0},
    {"12/25/2010", true, 2010, 12, 25, 0, 0, 0},
    {"05/06/2010", true, 2010, 6, 5, 0, 0, 0},
    {"31/02/2010", false, 0, 0, 0, 0, 0, 0},  // an impossible date is a failure
    {"02/31/2010", false, 0, 0, 0, 0, 0, 0},
    {"13/13/2010", false, 0, 0, 0, 0, 0, 0},
    {"/12/25/2010", false, 0, 0, 0, 0, 0, 0},
    {"25/12", false, 0, 0, 0, 0, 0, 0},
    // Nothing readable.
    {"", false, 0, 0, 0, 0, 0, 0},
    {"yesterday", false, 0, 0, 0, 0, 0, 0},
    {"2010-12-32", false, 0, 0, 0, 0, 0, 0},
    {"2010-12-25T25:00:00", false, 0, 0, 0, 0, 0, 0},
};

}  // namespace

TEST(DBFuncsDate, ParseDateTime) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    vxm::COleDateTime date;
    ASSERT_EQ(CDBFuncs::ParseDateTime(c.text, date), c.ok);
    EXPECT_EQ(date.valid, c.ok);
    if (!c.ok)
      continue;
    EXPECT_EQ(date.year, c.year);
    EXPECT_EQ(date.month, c.month);
    EXPECT_EQ(date.day, c.day);
    EXPECT_EQ(date.hour, c.hour);
    EXPECT_EQ(date.minute, c.minute);
    EXPECT_EQ(date.second, c.second);
  }
}

TEST(DBFuncsDate, FailureIsLoggedWithTheChangedText) {
  auto capture = std::make_shared<CLogCaptureHandler>();
  CLogManager::Instance().AddHandler(capture);
  vxm::COleDateTime date;
  EXPECT_FALSE(CDBFuncs::ParseDateTime("not a date", date));
  EXPECT_TRUE(capture->Contains("Unable to parse date: not a date", LOG_SEVERE));
  EXPECT_FALSE(CDBFuncs::ParseDateTime("2011:02:29 00:00:01", date));
  EXPECT_TRUE(capture->Contains("Unable to parse date: 2011-02-29 00:00:01", LOG_SEVERE));
  capture->Clear();
  EXPECT_TRUE(CDBFuncs::ParseDateTime("2010", date));
  EXPECT_TRUE(capture->Records().empty());
  CLogManager::Instance().RemoveHandler(capture);
}
