#pragma once
// The kit's identity generator for published devices.
#include <string>

class CUuid {
public:
  // 32 lower-case hexadecimal digits with a hyphen after the 8th, 12th, 16th and
  // 20th digit ("8-4-4-4-12"): a random (version 4) UUID from the kernel's
  // random source. Thread-safe; never fails.
  static std::string Generate();
};
