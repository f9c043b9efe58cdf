#pragma once
// Auto- and manual-reset events with timed waits.
#include <chrono>
#include <condition_variable>
#include <mutex>

class CEvent {
public:
  // `manual_reset` false: a Wait that succeeds clears the event (auto-reset).
  explicit CEvent(bool manual_reset = false, bool initially_set = false);
  void Set();
  void Reset();
  // Waits until set; `timeout` < 0 waits forever. True when set, false on time-out.
  bool Wait(std::chrono::milliseconds timeout = std::chrono::milliseconds(-1));
  bool IsSet() const;

private:
  const bool m_manual;
  bool m_set;
  mutable std::mutex m_lock;
  std::condition_variable m_cond;
};
