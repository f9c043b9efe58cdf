#pragma once
// Shared pieces of the scanning tests: the database fixture, a recorder of
// watcher callbacks, and the peer program's path.
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "db/DBTestEnv.h"
#include "scan/ChildProcess.h"

// Indexes handed to a watcher's callback, in order; index `blockOn` holds the
// watcher's thread until Release().
class CIndexRecorder {
public:
  explicit CIndexRecorder(int blockOn = -1) : m_blockOn(blockOn) {}
  void operator()(int index) {
    std::unique_lock<std::mutex> lock(m_lock);
    m_indexes.push_back(index);
    m_changed.notify_all();
    if (index == m_blockOn) m_changed.wait(lock, [this] { return m_released; });
  }
  // True once `count` indexes arrived within `timeoutMs`.
  bool WaitFor(size_t count, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_indexes.size() >= count; });
  }
  void Release() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_released = true;
    m_changed.notify_all();
  }
  std::vector<int> Indexes() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_indexes;
  }

private:
  const int m_blockOn;
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<int> m_indexes;
  bool m_released = false;
};

class CScanTestEnv : public CDBTestEnv {
protected:
  static std::string Peer() { return VXM_SCAN_PEER; }
  // Runs the peer to its end; its exit code (-1 when it did not end within `timeoutMs`).
  static int RunPeer(const std::vector<std::string>& args, int timeoutMs = 20000) {
    CChildProcess peer;
    std::vector<std::string> all{Peer()};
    all.insert(all.end(), args.begin(), args.end());
    if (!peer.Start(all)) return -1;
    return peer.Wait(timeoutMs);
  }
};
