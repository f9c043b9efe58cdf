#include "kit/DateTimeParser.h"

#include <cstring>

namespace {

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kLongDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};

// A forward-only reader over the text; every step returns false on a mismatch.
class CCursor {
public:
  explicit CCursor(std::string_view text) : m_text(text) {}
  bool AtEnd() const { return m_pos == m_text.size(); }
  char Peek() const { return AtEnd() ? '\0' : m_text[m_pos]; }
  bool Char(char c) {
    if (Peek() != c)
      return false;
    ++m_pos;
    return true;
  }
  // Exactly `count` digits.
  bool Digits(int count, int& value) {
    value = 0;
    for (int i = 0; i < count; ++i) {
      char c = Peek();
      if (c < '0' || c > '9')
        return false;
      value = value * 10 + (c - '0');
      ++m_pos;
    }
    return true;
  }
  // One or two digits, optionally led by a blank ("  6" in asctime).
  bool Day(int& value) {
    if (Peek() == ' ')
      ++m_pos;
    if (!Digits(1, value))
      return false;
    int second;
    size_t keep = m_pos;
    if (Digits(1, second))
      value = value * 10 + second;
    else
      m_pos = keep;
    return true;
  }
  // The index of the first word of `words` found here (exact case).
  bool Word(const char* const* words, int count, int& index) {
    for (int i = 0; i < count; ++i) {
      size_t len = std::strlen(words[i]);
      if (m_text.substr(m_pos, len) == words[i]) {
        // A short day name must not be the prefix of a longer word.
        size_t end = m_pos + len;
        if (end < m_text.size() && m_text[end] >= 'a' && m_text[end] <= 'z')
          continue;
        m_pos = end;
        index = i;
        return true;
      }
    }
    return false;
  }
  bool Month(int& month) {
    int index;
    if (!Word(kMonths, 12, index))
      return false;
    month = index + 1;
    return true;
  }
  bool Time(CDateTime& dt) {
    return Digits(2, dt.hours) && Char(':') && Digits(2, dt.minutes) && Char(':') &&
           Digits(2, dt.seconds);
  }
  // "GMT", "UT", "UTC", "Z" or "+hhmm" / "-hhmm".
  bool Zone(int& minutes) {
    for (const char* name : {"GMT", "UTC", "UT", "Z"}) {
      size_t len = std::strlen(name);
      if (m_text.substr(m_pos, len) == name) {
        m_pos += len;
        minutes = 0;
        return true;
      }
    }
    char sign = Peek();
    if (sign != '+' && sign != '-')
      return false;
    ++m_pos;
    int hh, mm;
    if (!Digits(2, hh) || !Digits(2, mm))
      return false;
    minutes = (sign == '-' ? -1 : 1) * (hh * 60 + mm);
    return true;
  }

private:
  std::string_view m_text;
  size_t m_pos = 0;
};

bool ParseW3C(CCursor& in, CDateTime& dt) {
  if (!in.Digits(4, dt.year) || !in.Char('-') || !in.Digits(2, dt.month) || !in.Char('-') ||
      !in.Digits(2, dt.day))
    return false;
  if (in.AtEnd())
    return true;
  if (!in.Char('T') || !in.Digits(2, dt.hours) || !in.Char(':') || !in.Digits(2, dt.minutes))
    return false;
  if (in.Char(':')) {
    if (!in.Digits(2, dt.seconds))
      return false;
    if (in.Char('.')) {
      int digits = 0, value = 0, digit;
      while (in.Digits(1, digit)) {
        if (digits < 9) {
          value = value * 10 + digit;
          ++digits;
        }
      }
      if (digits == 0)
        return false;
      for (; digits < 9; ++digits)
        value *= 10;
      dt.nanoseconds = value;
    }
  }
  if (in.AtEnd())
    return true;
  if (in.Char('Z'))
    return true;
  char sign = in.Peek();
  if (!in.Char('+') && !in.Char('-'))
    return false;
  int hh, mm;
  if (!in.Digits(2, hh) || !in.Char(':') || !in.Digits(2, mm))
    return false;
  dt.timezone = (sign == '-' ? -1 : 1) * (hh * 60 + mm);
  return true;
}

bool ParseAnsi(CCursor& in, CDateTime& dt) {
  int weekday;
  return in.Word(kDays, 7, weekday) && in.Char(' ') && in.Month(dt.month) && in.Char(' ') &&
         in.Day(dt.day) && in.Char(' ') && in.Time(dt) && in.Char(' ') && in.Digits(4, dt.year);
}

bool ParseRfc1123(CCursor& in, CDateTime& dt) {
  int weekday;
  return in.Word(kDays, 7, weekday) && in.Char(',') && in.Char(' ') && in.Day(dt.day) &&
         in.Char(' ') && in.Month(dt.month) && in.Char(' ') && in.Digits(4, dt.year) &&
         in.Char(' ') && in.Time(dt) && in.Char(' ') && in.Zone(dt.timezone);
}

bool ParseRfc1036(CCursor& in, CDateTime& dt) {
  int weekday, year;
  if (!in.Word(kLongDays, 7, weekday) || !in.Char(',') || !in.Char(' ') || !in.Digits(2, dt.day) ||
      !in.Char('-') || !in.Month(dt.month) || !in.Char('-') || !in.Digits(2, year) ||
      !in.Char(' ') || !in.Time(dt) || !in.Char(' ') || !in.Zone(dt.timezone))
    return false;
  // Two-digit years: 70..99 are 1970..1999, 00..69 are 2000..2069.
  dt.year = year < 70 ? 2000 + year : 1900 + year;
  return true;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDaysIn[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDaysIn[month - 1];
}

}  // namespace

bool CDateTimeParser::IsValid(const CDateTime& dt) {
  return dt.year >= 1 && dt.year <= 9999 && dt.month >= 1 && dt.month <= 12 && dt.day >= 1 &&
         dt.day <= DaysInMonth(dt.year, dt.month) && dt.hours >= 0 && dt.hours <= 23 &&
         dt.minutes >= 0 && dt.minutes <= 59 && dt.seconds >= 0 && dt.seconds <= 59 &&
         dt.nanoseconds >= 0 && dt.nanoseconds <= 999999999 && dt.timezone > -24 * 60 &&
         dt.timezone < 24 * 60;
}

bool CDateTimeParser::Parse(std::string_view text, EFormat format, CDateTime& out) {
  CCursor in(text);
  CDateTime dt;
  bool parsed = false;
  switch (format) {
    case FORMAT_W3C: parsed = ParseW3C(in, dt); break;
    case FORMAT_ANSI: parsed = ParseAnsi(in, dt); break;
    case FORMAT_RFC_1123: parsed = ParseRfc1123(in, dt); break;
    case FORMAT_RFC_1036: parsed = ParseRfc1036(in, dt); break;
  }
  if (!parsed || !in.AtEnd() || !IsValid(dt))
    return false;
  out = dt;
  return true;
}

bool CDateTimeParser::ParseAny(std::string_view text, CDateTime& out) {
  for (EFormat format : {FORMAT_ANSI, FORMAT_W3C, FORMAT_RFC_1123, FORMAT_RFC_1036}) {
    if (Parse(text, format, out))
      return true;
  }
  return false;
}
