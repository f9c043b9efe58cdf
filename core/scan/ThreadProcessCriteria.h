#pragma once
// The dynamic-folder (criteria) queue. This holds its in-memory side: file IDs
// handed in by any thread, each with criteria type 0, wait here until the
// criteria thread writes them to the helper database.
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

class CThreadProcessCriteria {
public:
  using ItemList = std::vector<std::pair<int64_t, int32_t>>;  // file ID, criteria type

  // Appends (fileId, 0). Any thread.
  void AddItem(int64_t fileId);
  // Hands over the pending entries, oldest first.
  ItemList TakePending();

private:
  std::mutex m_lock;  // guards m_pending
  ItemList m_pending;
};
