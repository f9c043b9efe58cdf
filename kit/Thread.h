#pragma once
// The kit's worker-thread base. A subclass overrides Run; Start creates the OS
// thread and logs a start line. An attached thread is joined by Wait or by the
// destructor of the subclass's owner (call Stop then delete). A detached thread
// deletes its own object when Run returns.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "kit/Event.h"

class CThread {
public:
  explicit CThread(bool detached = false);
  virtual ~CThread();
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;

  // Starts the thread. Returns 0, or a negative code when the thread could not be made.
  virtual int Start();
  // Sets the quit flag and wakes the thread.
  virtual void Stop();
  // Waits for Run to return; `timeout_ms` < 0 waits forever. Returns 0, or -1 on time-out.
  // Not for detached threads.
  int Wait(int timeout_ms = -1);
  // Raises or lowers the OS thread's nice value (setpriority on its tid).
  int SetPriority(int nice_value);

  bool IsQuitting() const { return m_quit.load(std::memory_order_acquire); }
  bool IsRunning() const { return m_running.load(std::memory_order_acquire); }
  std::thread::id Id() const { return m_id; }
  // A short name for the start line ("Starting thread %s").
  void SetName(std::string name) { m_name = std::move(name); }

protected:
  virtual void Run() = 0;
  // Waits for the wake event or `period`, whichever comes first. True when woken
  // by the event (a signal or Stop); false on time-out.
  bool WaitForWork(std::chrono::milliseconds period);
  // Wakes the thread without asking it to quit.
  void Signal() { m_wake.Set(); }
  // Waits for the thread to finish if it was started attached. Subclasses whose
  // Run uses their own members call this at the top of their destructor.
  void StopAndJoin();

private:
  static void Entry(CThread* self);
  const bool m_detached;
  std::string m_name;
  std::atomic<bool> m_quit{false};
  std::atomic<bool> m_running{false};
  CEvent m_wake{false};
  CEvent m_done{true};
  std::thread m_thread;
  std::thread::id m_id;
};
