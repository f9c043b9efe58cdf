#pragma once
// Random (version 4) UUIDs as lower-case text without braces.
#include <string>

class CUuid {
public:
  static std::string Generate();
};
