#pragma once
// The one thread that closes and sweeps the kept connections of every pool
// (CDBConnectionMap): each pool asks it for a pass when it keeps its first
// connection or a burst grows, and a pass tells when the pool is due next. The
// thread ends when no pool is due and starts again with the next request.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

class CDBPoolCloser {
public:
  using Clock = std::chrono::steady_clock;
  class IPool {
  public:
    // One pass over the pool's kept connections; when it is due next
    // (Clock::time_point::max() when nothing is).
    virtual Clock::time_point CloseDue() = 0;

  protected:
    ~IPool() = default;
  };

  // The process's closer; it lives as long as the process.
  static CDBPoolCloser& Shared();
  CDBPoolCloser() = default;
  ~CDBPoolCloser();
  CDBPoolCloser(const CDBPoolCloser&) = delete;
  CDBPoolCloser& operator=(const CDBPoolCloser&) = delete;

  // A pass over `pool` at once; may be called under the pool's own lock.
  void Wake(IPool& pool);
  // Forgets `pool`, once no pass over it is under way. Not under its lock.
  void Remove(IPool& pool);

private:
  void Run();

  std::mutex m_lock;
  std::condition_variable m_wake;
  std::condition_variable m_passEnded;
  std::unordered_map<IPool*, Clock::time_point> m_due;
  IPool* m_passing = nullptr;
  std::thread m_thread;
  bool m_running = false;  // m_thread has not yet left its loop
  bool m_stop = false;
};
