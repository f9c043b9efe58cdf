#pragma once
// Stored time formats: Windows FILETIME (100 ns ticks since 1601-01-01 UTC) and
// OLE automation dates (days since 1899-12-30 00:00 as a double, in local time).
#include <cstdint>
#include <ctime>

namespace vxm {

constexpr int64_t kFileTimeUnixEpoch = 116444736000000000LL;  // FILETIME of 1970-01-01

// Unix time (seconds, with microseconds) <-> FILETIME.
int64_t UnixToFileTime(int64_t unix_seconds, int64_t micros = 0);
int64_t FileTimeToUnix(int64_t filetime);  // whole seconds, rounded down
// Current wall clock as FILETIME.
int64_t FileTimeNow();

// A broken-down local date and time, as an OLE date holds it.
struct COleDateTime {
  int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
  bool valid = false;
};

// OLE date <-> broken-down time. Rounds to the nearest second as the designed
// OLE conversion does. Invalid for dates outside 100..9999 or NaN.
COleDateTime OleToDateTime(double ole);
bool DateTimeToOle(const COleDateTime& dt, double& ole);  // false for an impossible date
// Unix time <-> OLE date through the local time zone.
double UnixToOle(time_t unix_seconds);
bool OleToUnix(double ole, time_t& unix_seconds);
double OleNow();
// An OLE span in whole days/hours/minutes/seconds, rounded to the nearest second.
struct COleSpan {
  long long days = 0;
  int hours = 0, minutes = 0, seconds = 0;
  double total_seconds = 0;
};
COleSpan OleSpan(double span_days);

}  // namespace vxm
