#pragma once
// One side file of a media file (an ExternalFilesToFiles row).
#include <cstdint>
#include <string>

class CDBExternalFile {
public:
  int32_t ExternalType = 0;  // side-file kind bit
  std::string ExternalPath;
};
