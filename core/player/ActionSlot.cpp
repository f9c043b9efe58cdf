#include "core/player/ActionSlot.h"

void CActionSlot::Complete(int result) {
  {
    std::lock_guard lock(m_lock);
    m_result = result;
    m_done = true;
  }
  m_cond.notify_all();
}

bool CActionSlot::Wait(std::chrono::milliseconds limit, int& result) {
  std::unique_lock lock(m_lock);
  if (!m_cond.wait_for(lock, limit, [this] { return m_done; }))
    return false;
  result = m_result;
  return true;
}

void CActionSlot::WithPlayer(const std::function<void(CThreadRemotePlayer&)>& call) {
  std::lock_guard lock(m_playerLock);
  if (m_player)
    call(*m_player);
}

void CActionSlot::ForgetPlayer() {
  std::lock_guard lock(m_playerLock);
  m_player = nullptr;
}
