#include "kit/Event.h"

CEvent::CEvent(bool manual_reset, bool initially_set) : m_manual(manual_reset), m_set(initially_set) {}

void CEvent::Set() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_set = true;
  if (m_manual) m_cond.notify_all();
  else m_cond.notify_one();
}

void CEvent::Reset() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_set = false;
}

bool CEvent::Wait(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(m_lock);
  auto is_set = [this] { return m_set; };
  if (timeout.count() < 0) m_cond.wait(lock, is_set);
  else if (timeout.count() == 0 ? !m_set : !m_cond.wait_for(lock, timeout, is_set)) return false;  // 0: a look, no sleep
  if (!m_manual) m_set = false;
  return true;
}

bool CEvent::IsSet() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_set;
}
