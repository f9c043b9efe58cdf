#pragma once
// One subtitle record of a file (a Subtitles row).
#include <cstdint>
#include <string>

class CDBSubtitle {
public:
  int64_t ID = 0;
  int64_t FileID = 0;
  int32_t SubtitleType = 0;    // subtitle kind bit
  std::string SubtitleLanguage;
  std::string SubtitleFile;    // path of the subtitle file the row came from
  std::string SubtitleData;    // the column's bytes; c_str() ends them with a zero byte

  int32_t SubtitleDataLength() const { return static_cast<int32_t>(SubtitleData.size()); }
};
