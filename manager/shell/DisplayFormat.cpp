/*
 * Turns raw numbers and OLE dates into the texts shown to the user. Sizes and bit rates walk a
 * table from the largest unit down and take the first whose limit is exceeded; date captions walk
 * a table from the nearest group outwards. Words come from the string table by id, while date
 * group captions go through Qt's translation. The functions keep no state between calls.
 */
#include "manager/shell/DisplayFormat.h"

#include <langinfo.h>

#include <QCoreApplication>
#include <QDate>

#include <array>
#include <cmath>
#include <ctime>

#include "common/TimeUtils.h"
#include "core/db/DBFuncs.h"
#include "manager/shell/Msg.h"

namespace {

constexpr int64_t kMicrosPerSecond = 1000000;

// Word ids: singular, plural.
struct CUnitWords {
  int one;
  int many;
};
constexpr CUnitWords kDayWords{656, 397};
constexpr CUnitWords kHourWords{657, 396};
constexpr CUnitWords kMinuteWords{658, 395};
constexpr int kSecondsWord = 653;

// Only the value 1 takes the singular word, so 0 would read as a plural.
QString Count(int64_t value, CUnitWords words) {
  return QStringLiteral("%1 %2").arg(value).arg(CMsg(value == 1 ? words.one : words.many).Text());
}

struct CSizeUnit {
  int64_t limit;    // sizes above factor x limit take the unit
  int64_t divisor;
  int word;
};
// Largest unit first, since the first match wins. Each limit is 10 units or more, which keeps
// small values exact in the next unit down.
constexpr std::array<CSizeUnit, 3> kSizeUnits{{
    {107374182400LL, 1073741824LL, 664},  // GBs
    {10485760LL, 1048576LL, 665},         // MBs
    {10240LL, 1024LL, 666},               // kBs
}};
constexpr int kBytesWord = 667;

struct CRateUnit {
  int64_t limit;
  int64_t divisor;
  int word;
};
// Each limit is 8 of its unit, in the same descending order.
constexpr std::array<CRateUnit, 3> kRateUnits{{
    {8589934592LL, 1073741824LL, 660},
    {8388608LL, 1048576LL, 661},
    {8192LL, 1024LL, 662},
}};
constexpr int kBitsWord = 663;

struct CDateGroup {
  int days;  // at most this many whole days away
  const char* caption;
};
// Ascending order matters here: 5 days ahead passes over 1 and stops at 7, "Next 7 days".
constexpr CDateGroup kFutureGroups[] = {{1, "Tomorrow"},     {7, "Next 7 days"},  {14, "Next 14 days"},
                                        {30, "Next 30 days"}, {90, "Next 90 days"}};
constexpr CDateGroup kPastGroups[] = {{1, "Yesterday"}, {7, "Last 7 days"}, {14, "Last 14 days"}, {30, "Last 30 days"}};

QString Group(const char* caption) { return QCoreApplication::translate("DateGroup", caption); }

// Drops the time of day, so that later differences count calendar days; an unreadable date gives
// an invalid QDate.
QDate DayOf(double oleDate) {
  const vxm::COleDateTime parts = vxm::OleToDateTime(oleDate);
  return parts.valid ? QDate(parts.year, parts.month, parts.day) : QDate();
}

}  // namespace

QString FormatDuration(int64_t microseconds) {
  if (microseconds <= 0) return QStringLiteral("<n/a>");
  // Fractions of a second are cut off, so half a second reads as 0 seconds, not "<n/a>".
  const int64_t seconds = microseconds / kMicrosPerSecond;
  if (seconds < 60) return QStringLiteral("%1 %2").arg(seconds).arg(CMsg(kSecondsWord).Text());
  const int64_t minutes = seconds / 60 % 60;
  const int64_t hours = seconds / 3600 % 24;
  // The leading part is not padded: 90 seconds give "1:30" and 3725 give "1:02:05".
  if (seconds < 3600) return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QChar(u'0'));
  if (seconds < 86400)
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(minutes, 2, 10, QChar(u'0'))
        .arg(seconds % 60, 2, 10, QChar(u'0'));
  // From one day up the seconds are dropped and zero parts left out: 93660 seconds become 1 day, 2
  // hours and 1 minute.
  QString text = Count(seconds / 86400, kDayWords);
  if (hours > 0) text += u' ' + Count(hours, kHourWords);
  if (minutes > 0) text += u' ' + Count(minutes, kMinuteWords);
  return text;
}

QString FormatSize(int64_t bytes, int factor) {
  for (const CSizeUnit& unit : kSizeUnits) {
    // The comparison is strict: exactly 10240 bytes with factor 1 stay bytes. A larger factor
    // keeps the smaller unit longer; with factor 10, 51200 bytes are still shown as bytes.
    if (bytes > static_cast<int64_t>(factor) * unit.limit) {
      const float value = static_cast<float>(bytes) / static_cast<float>(unit.divisor);
      return QStringLiteral("%1 %2").arg(QString::fromStdString(CDBFuncs::GetFloatText(value)), CMsg(unit.word).Text());
    }
  }
  return QStringLiteral("%1 %2").arg(QString::fromStdString(CDBFuncs::GetInt64Text(bytes)), CMsg(kBytesWord).Text());
}

QString FormatBitrate(int64_t bitsPerSecond) {
  int64_t number = bitsPerSecond;
  int word = kBitsWord;
  for (const CRateUnit& unit : kRateUnits) {
    if (bitsPerSecond > unit.limit) {
      // Whole division cuts the rest off: 10000000 bits/s exceed 8388608 and show as 9.
      number = bitsPerSecond / unit.divisor;
      word = unit.word;
      break;
    }
  }
  return QStringLiteral(" (%1 %2)").arg(QString::fromStdString(CDBFuncs::GetInt64Text(number)), CMsg(word).Text());
}

QString FormatDate(double oleDate, bool withTime) {
  if (oleDate == 0) return QString();
  const vxm::COleDateTime parts = vxm::OleToDateTime(oleDate);
  if (!parts.valid) return QString();
  // std::tm counts years from 1900 and months from 0.
  std::tm fields{};
  fields.tm_year = parts.year - 1900;
  fields.tm_mon = parts.month - 1;
  fields.tm_mday = parts.day;
  fields.tm_hour = parts.hour;
  fields.tm_min = parts.minute;
  fields.tm_sec = parts.second;
  // Qt numbers Sunday 7 where std::tm wants 0; strftime needs the field for "%a".
  fields.tm_wday = QDate(parts.year, parts.month, parts.day).dayOfWeek() % 7;
  // The locale's date with the whole year: a two-digit year reads ambiguously.
  std::string format = std::string("%a ") + nl_langinfo(D_FMT);
  // Turns a pattern such as "%d/%m/%y" into "%d/%m/%Y".
  for (size_t at = format.find("%y"); at != std::string::npos; at = format.find("%y", at + 2)) format[at + 1] = 'Y';
  if (withTime) format += " %X";
  char buffer[256];
  // A text that does not fit the buffer gives length 0 and so an empty string.
  const size_t length = std::strftime(buffer, sizeof buffer, format.c_str(), &fields);
  return QString::fromLocal8Bit(buffer, static_cast<qsizetype>(length));
}

QString DateGroupCaption(double oleDate, double oleNow) {
  if (oleDate == 0) return Group("No date");
  const QDate day = DayOf(oleDate);
  const QDate today = DayOf(oleNow);
  if (!day.isValid() || !today.isValid()) return Group("No date");
  // Positive when the date lies after today. Five minutes across midnight already count as one
  // day.
  const qint64 days = today.daysTo(day);
  if (days == 0) return Group("Today");
  if (days > 0) {
    for (const CDateGroup& group : kFutureGroups) {
      if (days <= group.days) return Group(group.caption);
    }
    return Group("Future");
  }
  for (const CDateGroup& group : kPastGroups) {
    if (-days <= group.days) return Group(group.caption);
  }
  return Group("Past");
}
