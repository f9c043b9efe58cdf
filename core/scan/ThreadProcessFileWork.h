#pragma once
// The state of one processing run of CThreadProcessFile.
#include <cstdint>
#include <memory>
#include <string>

#include "core/library/DBItemFile.h"
#include "core/scan/ThreadProcessFile.h"

class CDB;
class CDBHelper;

struct CThreadProcessFile::SWork {
  CDB* db = nullptr;
  CDBHelper* helper = nullptr;
  std::string path;
  int type = 0;
  int subtype = 0;
  int64_t duration = 0;
  CDBItemFile item;  // gathered values
  bool mayStoreThumbnail = false;
  int64_t replacedThumbnailId = 0;  // replaced once a new picture is stored
  std::unique_ptr<uint8_t[]> picture;
  uint32_t pictureSize = 0;
  bool embedded = false;  // the picture comes from the media file itself
  int position = -1;

  bool HasPicture() const { return picture && pictureSize > 0; }
  void TakePicture(std::unique_ptr<uint8_t[]>& data, uint32_t size) {
    picture = std::move(data);
    pictureSize = size;
  }
};
