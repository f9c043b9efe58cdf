#pragma once
// Dates in the RFC 1123 form of HTTP and SSDP headers.
#include <ctime>
#include <string>

class CRfcDate {
public:
  // "Sun, 06 Nov 1994 08:49:37 GMT".
  static std::string Format(time_t when);
  static std::string Now() { return Format(time(nullptr)); }
};
