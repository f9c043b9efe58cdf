#pragma once
// One entry of the file-processing queue (a row of ItemsToProcess). Made by
// its producer, owned and deleted by whoever receives it.
#include <cstdint>
#include <string>

#include "core/db/DBUpdateFolderSettings.h"

class CDBItemToProcess {
public:
  int64_t ItemID = 0;
  std::string Path;  // UTF-8
  int64_t ThumbnailID = 0;
  int Status = 0;
  int ItemType = 0;
  int ItemSubtype = 0;
  int FileOrigin = 0;
  int64_t Duration = 0;
  bool IsMaintain = false;
  // The folder-processing options in force when the item was queued.
  bool Setting1 = true;
  bool Setting2 = true;
  bool Setting3 = false;
  bool Setting4 = false;
  bool Setting5 = false;
  bool Setting6 = true;
  bool Setting7 = true;
  bool Setting8 = true;
  int Setting9 = 2;

  void SetSettings(const CDBUpdateFolderSettings& settings) {
    Setting1 = settings.Setting1;
    Setting2 = settings.Setting2;
    Setting3 = settings.Setting3;
    Setting4 = settings.Setting4;
    Setting5 = settings.Setting5;
    Setting6 = settings.Setting6;
    Setting7 = settings.Setting7;
    Setting8 = settings.Setting8;
    Setting9 = settings.Setting9;
  }
};
