#pragma once
// The kit's identity generator for published devices.
#include <string>

class CUuid {
public:
  // 32 random lower-case hexadecimal digits with a hyphen after the 8th, 12th,
  // 16th and 20th digit ("8-4-4-4-12"). Thread-safe; never fails.
  static std::string Generate();
};
