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

// OLE date -> broken-down time, rounded to the nearest second. The whole part
// (towards zero) is the day and the fraction's size the time of day, so -1.25 is
// 1899-12-29 06:00. Invalid for dates outside the years 100..9999 or NaN.
COleDateTime OleToDateTime(double ole);
// False for an impossible date or time; `dt.valid` is not read.
bool DateTimeToOle(const COleDateTime& dt, double& ole);
// Unix time <-> OLE date through the local time zone (whole seconds). UnixToOle
// gives 0.0 for a time outside the OLE range; OleToUnix false for an invalid date.
// A local time that a DST change skips or repeats maps to an instant an hour
// either side.
double UnixToOle(time_t unix_seconds);
bool OleToUnix(double ole, time_t& unix_seconds);
// The instant of a local wall-clock time (year, month, day, hour, minute and
// second of `fields`, normalised like mktime); a skipped or repeated time as above.
bool LocalToUnix(const tm& fields, time_t& unix_seconds);
double OleNow();  // the current local time, whole seconds
// An OLE span in whole days/hours/minutes/seconds, rounded to the nearest second
// (half away from zero); every part carries the span's sign. Zero for NaN.
struct COleSpan {
  long long days = 0;
  int hours = 0, minutes = 0, seconds = 0;
  double total_seconds = 0;
};
COleSpan OleSpan(double span_days);

}  // namespace vxm
