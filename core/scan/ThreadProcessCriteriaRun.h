#pragma once
// The state of the criteria thread's work on one file.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/scan/ThreadProcessCriteria.h"

struct CThreadProcessCriteria::SFileRun {
  CDB& db;
  CDBHelper& helper;
  const CDBItemFile& file;
  std::vector<int64_t> oldFolders;  // dynamic folders holding the file, not yet met again
  bool queuedFolders = false;       // a folder made or left was queued for the folder tree

  void TakeOut(int64_t folderId) {
    oldFolders.erase(std::remove(oldFolders.begin(), oldFolders.end(), folderId), oldFolders.end());
  }
};
