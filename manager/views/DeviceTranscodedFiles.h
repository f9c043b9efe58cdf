#pragma once
// Removes a client device's chosen conversions: for each of the device's
// forced rows, the converted output of that row below the transcoding folder
// (tried again for about 100 s while the deletion fails) and the device's
// forced rows of that file. Outputs of other devices and other files stay.
// Any thread (the calling thread's connections); long: a worker. Qt-free.
#include <chrono>
#include <cstdint>

class CDB;
class CDBConfig;
class CDevices;

class CDeviceTranscodedFiles {
public:
  static constexpr int kRetries = 2000;
  static constexpr std::chrono::milliseconds kRetryPause{50};

  // The number of outputs deleted.
  static int Delete(CDB& db, CDBConfig& config, CDevices& devices, int64_t deviceId);
};
