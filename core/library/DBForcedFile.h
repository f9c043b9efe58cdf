#pragma once
// The conversion fixed for one file on one client device (a ForcedFile row)
// plus three working flags that no table stores. Copies keep every field.
#include <cstdint>
#include <string>

class CDBForcedFile {
public:
  int64_t FileID = 0;
  int64_t DeviceID = 0;
  std::string ContainerID;
  std::string VideoCodecID;
  std::string AudioCodecID;
  std::string SubtitleCodecID;
  bool IsRemuxing = false;
  bool AudioSync = false;
  int64_t VideoIndex = 0;
  int64_t AudioIndex = 0;
  int64_t SubtitleIndex = 0;
  bool QueueOnly = true;         // a job made from this record waits in the queue
  bool TranscodeNative = false;  // convert even when the device plays the file
  bool Retranscode = false;      // convert again over an existing output
  int32_t AspectRatio = 0;
  bool Upscale = false;
  int32_t FrameRate = 0;
  int32_t DeviceSystem = 0;
};
