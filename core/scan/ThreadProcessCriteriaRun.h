#pragma once
// The state of the criteria thread's work on one batch and on one file.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "core/library/DBItemFolder.h"
#include "core/scan/ThreadProcessCriteria.h"

// What every file of a batch reads alike, read once inside its commit: the
// rules by criteria type and the dynamic folders holding them (a batch makes,
// links and sorts generated subfolders only, and writes no rule).
struct CThreadProcessCriteria::SBatchReads {
  struct SRules {
    int folders = 0;  // as GetCriteriaByFolder counts them
    std::map<int64_t, CDB::CriteriaList> byFolder;
  };

  const SRules& Rules(CDB& db, int32_t criteriaType) {
    auto [it, added] = rules.try_emplace(criteriaType);
    if (added) it->second.folders = db.GetCriteriaByFolder(it->second.byFolder, criteriaType);
    return it->second;
  }
  // Null when the folder is not found.
  const CDBItemFolder* Folder(CDB& db, int64_t folderId) {
    auto [it, added] = folders.try_emplace(folderId);
    if (added && !db.GetItemFolder(folderId, it->second, false, nullptr)) it->second.reset();
    return it->second.get();
  }

  std::map<int32_t, SRules> rules;
  std::map<int64_t, std::unique_ptr<CDBItemFolder>> folders;
  // The folders whose listings the batch changed, told once it has landed.
  std::set<int64_t> updated;
};

struct CThreadProcessCriteria::SFileRun {
  CDB& db;
  CDBHelper& helper;
  SBatchReads& reads;
  const CDBItemFile& file;
  std::vector<int64_t> oldFolders;  // dynamic folders holding the file, not yet met again
  bool queuedFolders = false;       // a folder made or left was queued for the folder tree

  void TakeOut(int64_t folderId) {
    oldFolders.erase(std::remove(oldFolders.begin(), oldFolders.end(), folderId), oldFolders.end());
  }
};
