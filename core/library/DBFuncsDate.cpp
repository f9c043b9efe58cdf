// Dates from tags, side files and online answers.
//
// The first rule that reads the text wins:
// 1. fixed forms: ISO 8601 with or without a time, "YYYY-MM-DD HH:MM:SS",
//    RFC 1123, RFC 1036, asctime (a written time zone is not applied);
// 2. a 19-character text gets "-" at positions 4 and 7 and is read again the
//    same way (Exif's "YYYY:MM:DD HH:MM:SS"); later rules see the changed text;
// 3. a 4-character year 1901..2099 is 1 January of that year;
// 4. "d/m/y", or "m/d/y" when the day or month of the first reading is out of range.
// A date that does not exist (31 February) is read by no rule. This replaces the
// locale-dependent date parser of the original platform with a fixed list.
#include "core/db/DBFuncs.h"

#include <cstdio>
#include <cstdlib>

#include "kit/DateTimeParser.h"
#include "kit/LogManager.h"

namespace {

bool MakeDate(int year, int month, int day, int hour, int minute, int second,
              vxm::COleDateTime& date) {
  vxm::COleDateTime candidate;
  candidate.year = year;
  candidate.month = month;
  candidate.day = day;
  candidate.hour = hour;
  candidate.minute = minute;
  candidate.second = second;
  candidate.valid = true;
  double ole = 0;
  if (!vxm::DateTimeToOle(candidate, ole))
    return false;
  date = candidate;
  return true;
}

bool ParseFixedForms(std::string text, vxm::COleDateTime& date) {
  text = vxm::Trim(text);
  if (text.size() == 19 && text[10] == ' ')
    text[10] = 'T';
  CDateTime dt;
  if (!CDateTimeParser::ParseAny(text, dt))
    return false;
  return MakeDate(dt.year, dt.month, dt.day, dt.hours, dt.minutes, dt.seconds, date);
}

bool ParseYear(const std::string& text, vxm::COleDateTime& date) {
  if (text.size() != 4)
    return false;
  int year = std::atoi(text.c_str());
  return year >= 1901 && year <= 2099 && MakeDate(year, 1, 1, 0, 0, 0, date);
}

bool ParseSlashes(const std::string& text, vxm::COleDateTime& date) {
  size_t slash = text.find('/');
  if (slash == std::string::npos || slash == 0)
    return false;
  int first = 0, second = 0, year = 0;
  if (std::sscanf(text.c_str(), "%d/%d/%d", &first, &second, &year) != 3)
    return false;
  auto in_range = [](int day, int month) { return day >= 1 && day <= 31 && month >= 1 && month <= 12; };
  if (in_range(first, second))
    return MakeDate(year, second, first, 0, 0, 0, date);
  if (in_range(second, first))
    return MakeDate(year, first, second, 0, 0, 0, date);
  return false;
}

}  // namespace

bool CDBFuncs::ParseDateTime(std::string text, vxm::COleDateTime& date) {
  date = vxm::COleDateTime();
  if (ParseFixedForms(text, date))
    return true;
  if (text.size() == 19) {
    text[4] = '-';
    text[7] = '-';
    if (ParseFixedForms(text, date))
      return true;
  }
  if (ParseYear(text, date) || ParseSlashes(text, date))
    return true;
  LOG_VXMM(LOG_SEVERE, "Unable to parse date: %s", text.c_str());
  return false;
}
