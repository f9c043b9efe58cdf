#pragma once
// One conversion job (a row of Transcoding, columns in table order). Owned by
// whoever receives it; texts are UTF-8.
#include <cstdint>
#include <string>

#include "core/library/DBDate.h"

// Job states of Transcoding.Status; 1 and 9 are the waiting ones.
enum ETranscodingStatus : int {
  TRANSCODING_QUEUED = 1,
  TRANSCODING_PREPARING = 2,
  TRANSCODING_CONVERTING = 3,
  TRANSCODING_SUSPENDED = 4,
  TRANSCODING_FAILED = 5,
  TRANSCODING_DELETING = 6,
  TRANSCODING_DONE = 7,
  TRANSCODING_RESUMING = 8,
  TRANSCODING_HELD = 9,
};

class CDBTranscoding {
public:
  int64_t ID = 0;
  int64_t FileID = 0;
  int64_t DeviceID = 0;
  std::string FilePath;
  std::string FileTitle;
  int FileType = 0;
  int FileSubtype = 0;
  int64_t FileDuration = 0;     // microseconds
  int64_t CurrentDuration = 0;  // seconds converted so far
  int CurrentFps = 0;
  int CurrentBitrate = 0;       // kbit/s
  int Origin = 0;               // 1 server, 2 manager
  CDBDate StartTime;
  int Status = 0;
  std::string TranscodingPath;
  std::string ContainerID;
  std::string ContainerName;
  std::string VideoCodecID;
  std::string VideoCodecName;
  int64_t VideoStreamID = 0;
  std::string AudioCodecID;
  std::string AudioCodecName;
  int64_t AudioStreamID = 0;
  std::string SubtitleCodecID;
  std::string SubtitleCodecName;
  int64_t SubtitleStreamID = 0;
  bool IsRemuxing = false;
  bool AudioSync = false;
  bool OverwriteExisting = false;
  int AspectRatio = 0;
  bool Upscale = false;
  int FrameRate = 0;  // thousandths of a frame per second, 0 not forced
  int DeviceSystem = 0;
};
