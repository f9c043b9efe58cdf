#pragma once
// One entry of a renderer's play queue (a row of RemotePlayerFiles) with its
// file once loaded. Owned by whoever receives it; it owns the file.
#include <cstdint>
#include <memory>

#include "core/library/DBItemFile.h"

class CDBRemotePlayerFile {
public:
  static constexpr int kWaiting = 0;
  static constexpr int kPlaying = 2;

  int64_t FileID = 0;
  int64_t DeviceID = 0;
  int32_t FileStatus = kWaiting;
  int32_t FileOrder = 0;
  std::unique_ptr<CDBItemFile> Item;  // null until loaded
};
