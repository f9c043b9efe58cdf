#pragma once
// The kit's worker-thread base. A subclass overrides Run; Start creates the OS
// thread and logs a start line. An attached thread is joined by Wait or when its
// object is deleted (Stop, then delete). A detached thread deletes its own object
// when Run returns. A subclass whose Run uses its own members calls StopAndJoin()
// first thing in its destructor: CThread's destructor runs after those members died.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "kit/Event.h"

class CThread {
public:
  explicit CThread(bool detached = false);
  virtual ~CThread();
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;

  // Starts the thread, also again once a Stop and Wait ended the last run. Returns
  // 0, or a negative code when the thread could not be made or is still running.
  virtual int Start();
  // Sets the quit flag and wakes the thread.
  virtual void Stop();
  // Waits for Run to return; `timeout_ms` < 0 waits forever. Returns 0, or -1 on time-out.
  // Not for detached threads.
  int Wait(int timeout_ms = -1);
  // Raises or lowers the OS thread's nice value (setpriority on its tid); before
  // Start the value is kept and applied when the thread begins. Returns 0 or -1.
  int SetPriority(int nice_value);

  bool IsQuitting() const { return m_quit.load(std::memory_order_acquire); }
  bool IsRunning() const { return m_running.load(std::memory_order_acquire); }
  std::thread::id Id() const { return m_id.load(std::memory_order_acquire); }
  // A short name for the start line ("Starting thread: %s"); the class name by default.
  void SetName(std::string name) { m_name = std::move(name); }
  // Any thread: wakes a thread that sleeps in WaitForTurn for want of work
  // (something was queued for it); does nothing while it works on its period.
  void WakeIfIdle() {
    if (m_idle.load()) m_wake.Set();
  }

protected:
  virtual void Run() = 0;
  // Waits for the wake event or `period`, whichever comes first. True when woken
  // by the event (a signal or Stop); false on time-out.
  bool WaitForWork(std::chrono::milliseconds period);
  // Wakes the thread without asking it to quit.
  void Signal() { m_wake.Set(); }
  // The wait of a thread that looks at its work on a period. `busy` (its last
  // look found work): the whole period, which only Stop ends early. Otherwise
  // until WakeIfIdle, a Signal or Stop, however long that takes. A WakeIfIdle
  // that comes after this returns counts for the next look's wait.
  void WaitForTurn(bool busy, std::chrono::milliseconds period);
  // Waits for the thread to finish if it was started attached. Subclasses whose
  // Run uses their own members call this at the top of their destructor.
  void StopAndJoin();

private:
  static void Entry(CThread* self);
  void ApplyPendingPriority();
  const bool m_detached;
  std::string m_name;
  std::string m_osName;
  std::atomic<bool> m_quit{false};
  std::atomic<bool> m_running{false};
  std::atomic<bool> m_idle{false};  // WaitForTurn: the next wait ends at a WakeIfIdle
  CEvent m_wake{false};
  CEvent m_done{true};
  std::thread m_thread;
  std::atomic<std::thread::id> m_id{};
  std::mutex m_priority_lock;  // guards m_tid and the pending nice value
  pid_t m_tid = 0;
  bool m_has_nice = false;
  int m_nice = 0;
};
