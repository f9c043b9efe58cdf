#include "support/MountNamespace.h"

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace vxmtest {

std::string InMountNamespace(const std::function<void()>& scenario) {
  std::string refused;
  std::thread runner([&] {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      refused = std::string("no private mount namespace: ") + std::strerror(errno);
      return;
    }
    scenario();
  });
  runner.join();
  return refused;
}

}  // namespace vxmtest
