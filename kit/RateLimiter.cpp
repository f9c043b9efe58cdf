#include "kit/RateLimiter.h"

CRateLimiter::CRateLimiter(size_t per_window, std::chrono::milliseconds window, size_t max_keys)
    : m_perWindow(per_window), m_window(window), m_maxKeys(max_keys) {}

bool CRateLimiter::Allow(const std::string& key, Clock::time_point now) {
  auto it = m_windows.find(key);
  if (it == m_windows.end()) {
    if (m_windows.size() >= m_maxKeys)
      std::erase_if(m_windows, [&](const auto& entry) { return now - entry.second.start >= m_window; });
    if (m_windows.size() >= m_maxKeys)
      return false;
    it = m_windows.emplace(key, CWindow{now, 0}).first;
  }
  CWindow& window = it->second;
  if (now - window.start >= m_window)
    window = CWindow{now, 0};
  if (window.count >= m_perWindow)
    return false;
  ++window.count;
  return true;
}
