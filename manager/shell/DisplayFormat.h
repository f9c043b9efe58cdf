#pragma once
// The number texts the manager's windows show: durations, sizes, bit rates
// and dates, with the words of the string table in the language in use and
// the user's digit grouping (CDBFuncs::GetInt64Text). Any thread.
#include <QString>

#include <cstdint>

// Microseconds: "<n/a>" for 0 or less, "%d seconds" under a minute, "m:ss",
// "h:mm:ss" under a day, else days, hours and minutes with their words.
QString FormatDuration(int64_t microseconds);
// "%s %s": GBs above factor x 100 GiB, MBs above factor x 10 MiB, kBs above
// factor x 10 KiB (one decimal each), else whole bytes.
QString FormatSize(int64_t bytes, int factor = 1);
// " (%s %s)": whole Gbit/s, Mbit/s, kbit/s (units of 1024) above 8 of the
// unit, else bits/s.
QString FormatBitrate(int64_t bitsPerSecond);

// A date cell's text: "%a %x" (with time "%a %x %X") in the user's C-library
// date format; "" for the date 0 or a date that is not valid. `oleDate` is an
// OLE date in local time.
QString FormatDate(double oleDate, bool withTime);
// The group a date falls in seen from `oleNow`: "No date" for 0, "Today",
// "Tomorrow", "Next 7/14/30/90 days", "Future", "Yesterday", "Last 7/14/30
// days" or "Past" by whole days between the two calendar days.
QString DateGroupCaption(double oleDate, double oleNow);
