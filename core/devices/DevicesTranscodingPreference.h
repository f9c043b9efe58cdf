#pragma once
// One conversion target a device prefers for a source container.
#include <string>

class CDevicesTranscodingPreference {
public:
  std::string From;  // source container
  std::string To;    // id of the device format to convert to
  bool Force = false;
  int Channels = 0;  // music only: 0 any
};
