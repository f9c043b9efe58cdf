#pragma once
// The kit's date-time parser for the fixed text forms of HTTP and XML.
#include <string_view>

// A date and time as written in the text. `timezone` is the written offset in
// minutes east of UTC (0 for "GMT", "Z" or none); it is not applied to the fields.
struct CDateTime {
  int year = 0, month = 0, day = 0;
  int hours = 0, minutes = 0, seconds = 0;
  int nanoseconds = 0;
  int timezone = 0;
};

class CDateTimeParser {
public:
  enum EFormat {
    FORMAT_W3C,      // ISO 8601: "1994-11-06", "1994-11-06T08:49[:37[.123]][Z|+hh:mm]"
    FORMAT_ANSI,     // asctime: "Sun Nov  6 08:49:37 1994"
    FORMAT_RFC_1123, // "Sun, 06 Nov 1994 08:49:37 GMT"
    FORMAT_RFC_1036, // "Sunday, 06-Nov-94 08:49:37 GMT"
  };

  // Parses the whole text in one form. False for other text and for a date or
  // time that does not exist (31 February, 24:00); `out` is set only on success.
  static bool Parse(std::string_view text, EFormat format, CDateTime& out);
  // Tries asctime, W3C, RFC 1123 and RFC 1036 in this order.
  static bool ParseAny(std::string_view text, CDateTime& out);
  // True when the fields name an existing date and time (years 1..9999).
  static bool IsValid(const CDateTime& dt);
};
