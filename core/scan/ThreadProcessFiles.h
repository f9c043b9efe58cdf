#pragma once
// The file-processing queue. This holds its in-memory side: files handed in
// by any thread wait here until the queue thread writes them to the helper
// database's ItemsToProcess table.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/db/DBItemToProcess.h"
#include "core/db/DBUpdateFolderSettings.h"

class CThreadProcessFiles {
public:
  using ItemList = std::vector<std::unique_ptr<CDBItemToProcess>>;

  // Appends one item (no duplicate check) with a copy of the options. Any thread.
  void AddItem(int64_t itemId, std::string path, int itemType, int itemSubtype, int64_t duration, bool maintain,
               const CDBUpdateFolderSettings& settings);
  // Hands over the pending items, oldest first.
  ItemList TakePending();

private:
  std::mutex m_lock;  // guards m_pending
  ItemList m_pending;
};
