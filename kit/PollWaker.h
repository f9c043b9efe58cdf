#pragma once
// An eventfd that wakes a thread blocked in poll() (RAII). One made closed
// gets its descriptor from the first Open; Wake does nothing before that.
#include <atomic>
#include <chrono>

class CPollWaker {
public:
  explicit CPollWaker(bool open = true);
  ~CPollWaker();
  CPollWaker(const CPollWaker&) = delete;
  CPollWaker& operator=(const CPollWaker&) = delete;
  // Makes the descriptor unless there is one; the polling thread's, before it
  // looks at what a wake stands for.
  void Open();
  int Fd() const { return m_fd.load(std::memory_order_acquire); }
  void Wake();
  // Clears pending wake-ups (call after poll reported the fd readable).
  void Drain();
  // poll's timeout for a wait until `due`: milliseconds rounded up (a wait
  // never ends just before it), -1 for time_point::max() (no deadline).
  static int TimeoutUntil(std::chrono::steady_clock::time_point due);

private:
  std::atomic<int> m_fd{-1};
};
