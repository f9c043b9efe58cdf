#include "common/TimeUtils.h"

#include <chrono>
#include <cmath>

namespace vxm {

namespace {

using std::chrono::sys_days;
using std::chrono::year_month_day;

constexpr int64_t kTicksPerSecond = 10000000;
constexpr double kSecondsPerDay = 86400.0;
// OLE dates of 0099-12-31 and 10000-01-01: valid dates lie strictly between.
constexpr double kOleBefore = -657435.0;
constexpr double kOleAfter = 2958466.0;
constexpr sys_days kOleEpoch = std::chrono::year(1899) / std::chrono::December / 30;

}  // namespace

int64_t UnixToFileTime(int64_t unix_seconds, int64_t micros) {
  return kFileTimeUnixEpoch + unix_seconds * kTicksPerSecond + micros * 10;
}

int64_t FileTimeToUnix(int64_t filetime) {
  const int64_t ticks = filetime - kFileTimeUnixEpoch;
  int64_t seconds = ticks / kTicksPerSecond;
  if (ticks % kTicksPerSecond < 0)
    --seconds;
  return seconds;
}

int64_t FileTimeNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return kFileTimeUnixEpoch + static_cast<int64_t>(now.tv_sec) * kTicksPerSecond + now.tv_nsec / 100;
}

COleDateTime OleToDateTime(double ole) {
  COleDateTime dt;
  if (!(ole > kOleBefore && ole < kOleAfter))  // also NaN
    return dt;
  // The whole part (towards zero) is the day, the fraction's size the time of
  // day, for negative dates as well: -1.25 is 1899-12-29 06:00.
  const double whole = std::trunc(ole);
  long long day = static_cast<long long>(whole);
  long long second = std::llround(std::fabs(ole - whole) * kSecondsPerDay);
  if (second >= 86400) {
    second -= 86400;
    ++day;
  }
  const year_month_day date{kOleEpoch + std::chrono::days(day)};
  const int year = static_cast<int>(date.year());
  if (year < 100 || year > 9999)
    return dt;
  dt.year = year;
  dt.month = static_cast<int>(static_cast<unsigned>(date.month()));
  dt.day = static_cast<int>(static_cast<unsigned>(date.day()));
  dt.hour = static_cast<int>(second / 3600);
  dt.minute = static_cast<int>(second / 60 % 60);
  dt.second = static_cast<int>(second % 60);
  dt.valid = true;
  return dt;
}

bool DateTimeToOle(const COleDateTime& dt, double& ole) {
  if (dt.year < 100 || dt.year > 9999 || dt.month < 1 || dt.month > 12 || dt.day < 1 ||
      dt.day > 31 || dt.hour < 0 || dt.hour > 23 || dt.minute < 0 || dt.minute > 59 ||
      dt.second < 0 || dt.second > 59)
    return false;
  const year_month_day date{std::chrono::year(dt.year),
                            std::chrono::month(static_cast<unsigned>(dt.month)),
                            std::chrono::day(static_cast<unsigned>(dt.day))};
  if (!date.ok())
    return false;
  const double day = static_cast<double>((sys_days(date) - kOleEpoch).count());
  const double time = (dt.hour * 3600 + dt.minute * 60 + dt.second) / kSecondsPerDay;
  ole = day < 0 ? day - time : day + time;
  return true;
}

double UnixToOle(time_t unix_seconds) {
  tm local{};
  if (!localtime_r(&unix_seconds, &local))
    return 0.0;
  const COleDateTime dt{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                        local.tm_hour,        local.tm_min,     local.tm_sec, true};
  double ole = 0.0;
  return DateTimeToOle(dt, ole) ? ole : 0.0;
}

bool LocalToUnix(const tm& fields, time_t& unix_seconds) {
  // The wall clock read as UTC, less the zone's offset at the guess, then at
  // the result when the offset differs there (a DST change in between). Not
  // mktime: it looks at the zone file again on every call.
  tm wallFields = fields;
  const time_t wall = timegm(&wallFields);
  time_t result = wall;
  for (int pass = 0; pass < 2; ++pass) {
    tm zone{};
    if (!localtime_r(&result, &zone))
      return false;
    const time_t next = wall - zone.tm_gmtoff;
    if (next == result)
      break;
    result = next;
  }
  unix_seconds = result;
  return true;
}

bool OleToUnix(double ole, time_t& unix_seconds) {
  const COleDateTime dt = OleToDateTime(ole);
  if (!dt.valid)
    return false;
  tm local{};
  local.tm_year = dt.year - 1900;
  local.tm_mon = dt.month - 1;
  local.tm_mday = dt.day;
  local.tm_hour = dt.hour;
  local.tm_min = dt.minute;
  local.tm_sec = dt.second;
  return LocalToUnix(local, unix_seconds);
}

double OleNow() { return UnixToOle(time(nullptr)); }

COleSpan OleSpan(double span_days) {
  COleSpan span;
  if (!std::isfinite(span_days) || std::fabs(span_days) > 1e12)
    return span;
  const double total = std::round(span_days * kSecondsPerDay);  // half away from zero
  const auto seconds = static_cast<long long>(total);
  span.days = seconds / 86400;
  span.hours = static_cast<int>(seconds % 86400 / 3600);
  span.minutes = static_cast<int>(seconds % 3600 / 60);
  span.seconds = static_cast<int>(seconds % 60);
  span.total_seconds = total;
  return span;
}

}  // namespace vxm
