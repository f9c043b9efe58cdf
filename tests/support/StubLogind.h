#pragma once
// A private D-Bus daemon (dbus-daemon, session rules) with a stand-in for
// logind's Manager.Inhibit on it, for tests: DBUS_SYSTEM_BUS_ADDRESS points
// at it while the object lives. Each Inhibit call is recorded and answered
// with the write end of a pipe, so the test sees when the caller lets go.
#include <systemd/sd-bus.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/PeerProcess.h"

namespace vxmtest {

class CStubLogind {
public:
  struct SCall {
    std::string what, who, why, mode;
  };

  CStubLogind() = default;
  ~CStubLogind();
  CStubLogind(const CStubLogind&) = delete;
  CStubLogind& operator=(const CStubLogind&) = delete;

  // Starts the daemon in `folder` and the stand-in; false when either failed.
  bool Start(const std::string& folder);
  std::vector<SCall> Calls() const;
  // Inhibitors handed out whose caller still holds them.
  int Held() const;
  // Answers one Inhibit call (the bus thread).
  int Answer(sd_bus_message* message);

private:
  void Serve();

  CPeerProcess m_daemon;
  sd_bus* m_bus = nullptr;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  mutable std::mutex m_lock;
  std::vector<SCall> m_calls;
  std::vector<int> m_readEnds;
  std::string m_savedAddress;
  bool m_hadAddress = false;
};

}  // namespace vxmtest
