// libFuzzer target: dates come from HTTP headers, tags and online answers, so
// parsing any bytes must stay in bounds and only ever give existing dates.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kit/DateTimeParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (auto format : {CDateTimeParser::FORMAT_W3C, CDateTimeParser::FORMAT_ANSI,
                      CDateTimeParser::FORMAT_RFC_1123, CDateTimeParser::FORMAT_RFC_1036}) {
    CDateTime dt;
    if (CDateTimeParser::Parse(text, format, dt) && !CDateTimeParser::IsValid(dt))
      abort();
  }
  CDateTime dt;
  if (CDateTimeParser::ParseAny(text, dt) && !CDateTimeParser::IsValid(dt))
    abort();
  return 0;
}
