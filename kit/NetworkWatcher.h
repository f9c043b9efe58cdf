#pragma once
// Follows the machine's IPv4 address and link changes (rtnetlink) and calls
// `changed` on its own thread once a burst of them has settled: `settle`
// after the last change, and no later than `longest` after the first. A
// message lost to a full socket queue counts as a change. The thread sleeps
// in poll until the kernel or Stop wakes it. Start fails (KIT_FAILURE) when
// the socket cannot be opened; Stop returns once a call under way has ended.
#include <chrono>
#include <functional>

#include "kit/PollWaker.h"
#include "kit/Thread.h"

class CNetworkWatcher : public CThread {
public:
  struct Options {
    std::chrono::milliseconds settle{500};
    std::chrono::milliseconds longest{3000};
    bool lookAtStart = false;  // calls `changed` once `settle` after the start, change or not
  };

  CNetworkWatcher(std::function<void()> changed, Options options);
  ~CNetworkWatcher() override;

  int Start() override;
  void Stop() override;

protected:
  void Run() override;

private:
  // Reads what is queued; true when a change (or a lost message) was among it.
  bool Drain();
  void Close();

  const std::function<void()> m_changed;
  const Options m_options;
  int m_fd = -1;  // the netlink socket, owned
  CPollWaker m_waker;
};
