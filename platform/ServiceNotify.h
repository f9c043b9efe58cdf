#pragma once
// Readiness messages between a service and what started it, in systemd's form:
// datagrams such as "READY=1" sent to the socket named by $NOTIFY_SOCKET (a
// path, or '@' for the abstract namespace). Our own service host listens on a
// socket in the runtime folder; systemd listens for a unit of Type=notify.
#include <chrono>
#include <functional>
#include <string>

namespace vxm {

// True when this process was started by a service manager that listens.
bool HasServiceManager();
// Sends `state` ("READY=1", "STOPPING=1") to $NOTIFY_SOCKET; false without one.
bool NotifyServiceManager(const std::string& state);

class CServiceNotifyListener {
public:
  CServiceNotifyListener() = default;
  ~CServiceNotifyListener();
  CServiceNotifyListener(const CServiceNotifyListener&) = delete;
  CServiceNotifyListener& operator=(const CServiceNotifyListener&) = delete;

  // Binds a datagram socket at `path` (a private folder's file). False on failure.
  bool Open(const std::string& path);
  const std::string& Path() const { return m_path; }
  // Waits for "READY=1" from a process of our own user: true when it came;
  // false after `timeout`, or as soon as `gone` says the service ended.
  bool WaitReady(std::chrono::milliseconds timeout, const std::function<bool()>& gone);

private:
  int m_fd = -1;
  std::string m_path;
};

}  // namespace vxm
