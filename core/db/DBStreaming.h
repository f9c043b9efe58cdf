#pragma once
// One file being served to one device (a row of Streaming, columns in table
// order; the table's Processing marker has no field). Owned by whoever
// receives it; texts are UTF-8.
#include <cstdint>
#include <string>

#include "core/library/DBDate.h"

class CDBStreaming {
public:
  int64_t ID = 0;
  int64_t FileID = 0;
  int64_t DeviceID = 0;
  std::string FilePath;
  std::string FileTitle;
  int FileType = 0;
  int FileSubtype = 0;
  int64_t FileDuration = 0;  // microseconds
  int64_t CurrentByte = 0;
  int64_t TotalBytes = 0;
  int Origin = 0;  // 1 server, 2 manager
  CDBDate StartTime;
  CDBDate LastSent;
  bool Visible = true;
  bool PlayCountSet = false;
  int64_t TranscodingID = 0;  // the job whose output is served, 0 for the file itself
  int StatusSeconds = 5;
};
