#include "core/scan/ThreadProcessCriteria.h"

#include "kit/LogManager.h"

void CThreadProcessCriteria::AddItem(int64_t fileId) {
  std::lock_guard<std::mutex> guard(m_lock);
  LOG_VXMM(LOG_FINER, "Adding item (%d) to processing queue: %lld", 0, static_cast<long long>(fileId));
  m_pending.emplace_back(fileId, 0);
}

CThreadProcessCriteria::ItemList CThreadProcessCriteria::TakePending() {
  std::lock_guard<std::mutex> guard(m_lock);
  return std::move(m_pending);
}
