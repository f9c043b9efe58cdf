#pragma once
// Keeps the computer from sleeping while media is streamed: a logind "sleep"
// inhibitor (org.freedesktop.login1.Manager.Inhibit on the system bus) is
// taken when the first hold begins and released when the last one ends.
// Without a bus or logind (or when logind refuses), one line is logged and
// streaming goes on; the next first hold tries again.
//
// Threads: holds may be taken and dropped on any thread.
#include <memory>
#include <mutex>
#include <string>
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

  CHold Acquire();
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

  const std::string m_who, m_why;
  int m_timeoutMs = 2000;
  mutable std::mutex m_lock;
  int m_holds = 0;
  int m_fd = -1;  // logind keeps the inhibitor while this stays open
  bool m_loggedFailure = false;
};
