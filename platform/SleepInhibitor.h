#pragma once
// Keeps the computer from sleeping while media is streamed: a logind "sleep"
// inhibitor (org.freedesktop.login1.Manager.Inhibit on the system bus) is
// taken when the first hold begins and released when the last one ends.
// Without a bus or logind (or when logind refuses), one line is logged and
// streaming goes on; the first hold a minute or more later tries again.
//
// Threads: holds may be taken and dropped on any thread. A hold taken in the
// background has a thread of the inhibitor's (for that one call) call
// logind, so that its taker never waits for the bus.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

class CSleepInhibitor {
public:
  // `who` and `why` are what logind lists for the inhibitor.
  CSleepInhibitor(std::string who, std::string why);
  ~CSleepInhibitor();
  CSleepInhibitor(const CSleepInhibitor&) = delete;
  CSleepInhibitor& operator=(const CSleepInhibitor&) = delete;

  // One stream's hold; the inhibitor outlives every hold it gives.
  class CHold {
  public:
    CHold() = default;
    ~CHold();
    CHold(CHold&& other) noexcept : m_owner(std::exchange(other.m_owner, nullptr)) {}
    CHold& operator=(CHold&& other) noexcept;
    CHold(const CHold&) = delete;
    CHold& operator=(const CHold&) = delete;

  private:
    friend class CSleepInhibitor;
    explicit CHold(CSleepInhibitor* owner) : m_owner(owner) {}
    CSleepInhibitor* m_owner = nullptr;
  };

  // A hold; the first one takes the inhibitor, waiting for logind's answer.
  CHold Acquire();
  // A hold whose first one has the inhibitor taken on the inhibitor's thread:
  // for an answer about to send its first byte.
  CHold AcquireInBackground();
  // True while logind holds our inhibitor.
  bool Inhibiting() const;
  // The streams holding it.
  int Holds() const;

  // Milliseconds a call to logind may take (default 2000).
  void SetCallTimeout(int ms) { m_timeoutMs = ms; }

private:
  void Release();
  // The inhibitor's file descriptor from logind; -1 with `error` set.
  int Inhibit(std::string& error) const;
  // Keeps (or, with no hold left, gives back) what a call to logind gave. Under m_lock.
  void Settle(int fd, const std::string& error);
  // Whether a first hold now calls logind: none is held and no failure is recent. Under m_lock.
  bool CallDue() const;
  // The inhibitor's thread: one call to logind, then m_calling is cleared.
  void Run();

  const std::string m_who, m_why;
  int m_timeoutMs = 2000;
  mutable std::mutex m_lock;
  std::condition_variable m_changed;
  int m_holds = 0;
  int m_fd = -1;  // logind keeps the inhibitor while this stays open
  bool m_loggedFailure = false;
  std::chrono::steady_clock::time_point m_retryAt;  // after a failed call: no call before this
  bool m_calling = false;  // a call to logind is wanted or under way on m_thread
  bool m_stopping = false;
  std::thread m_thread;
};
