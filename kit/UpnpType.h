#pragma once
// UPnP device and service types ("urn:<domain>:service:<name>:<version>").
#include <string>

class CUpnpType {
public:
  // True when a device or service of type `offered` answers a search or request
  // for `wanted`: the same type up to the version (compared exactly) and a wanted
  // version of 1 or more not above the offered one ("...:Name:2" answers "...:Name:1").
  static bool Accepts(const std::string& offered, const std::string& wanted);
};
