#pragma once
// Counts events per key (a peer's address) in fixed windows and allows at
// most a set number per window. Keeps at most `max_keys` keys: when full, a
// new key is refused until old windows run out. Not thread-safe.
#include <chrono>
#include <string>
#include <unordered_map>

class CRateLimiter {
public:
  using Clock = std::chrono::steady_clock;

  CRateLimiter(size_t per_window, std::chrono::milliseconds window, size_t max_keys = 1024);
  // True (and counted) when `key` may have one more event at `now`.
  bool Allow(const std::string& key, Clock::time_point now);

private:
  struct CWindow {
    Clock::time_point start;
    size_t count = 0;
  };
  const size_t m_perWindow;
  const std::chrono::milliseconds m_window;
  const size_t m_maxKeys;
  std::unordered_map<std::string, CWindow> m_windows;
};
