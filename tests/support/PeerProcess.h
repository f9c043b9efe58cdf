#pragma once
// A peer program for network tests (a media server or renderer), run in the
// foreground with its output in a log file; SIGTERM, then SIGKILL, when the
// object goes.
#include <sys/types.h>

#include <string>
#include <vector>

namespace vxmtest {

class CPeerProcess {
public:
  CPeerProcess() = default;
  ~CPeerProcess();
  CPeerProcess(const CPeerProcess&) = delete;
  CPeerProcess& operator=(const CPeerProcess&) = delete;

  // Starts `args` (args[0] looked up in PATH) with stdout and stderr in `log`.
  bool Start(const std::vector<std::string>& args, const std::string& log);
  // Ends it at once with SIGKILL, as a crash would (no goodbye to anyone).
  void Kill();
  pid_t Pid() const { return m_pid; }

private:
  pid_t m_pid = -1;
};

}  // namespace vxmtest
