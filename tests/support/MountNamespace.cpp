#include "support/MountNamespace.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

#include "support/TestEnv.h"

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

CFuseStandIn::~CFuseStandIn() {
  Release();
  if (!m_folder.empty()) umount2(m_folder.c_str(), MNT_DETACH);
}

// The kernel asks the daemon to start the session once mounted; nobody reads
// the device, so requests wait for that start while the device is open and
// fail once it is closed.
bool CFuseStandIn::Mount(const std::string& folder, EKind kind) {
  const int fd = open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    m_refusal = std::string("no /dev/fuse: ") + std::strerror(errno);
    return false;
  }
  const std::string options = "fd=" + std::to_string(fd) + ",rootmode=40000,user_id=0,group_id=0";
  if (mount("standin", folder.c_str(), "fuse.standin", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    m_refusal = std::string("FUSE cannot be mounted: ") + std::strerror(errno);
    close(fd);
    return false;
  }
  m_folder = folder;
  m_fd = fd;
  if (kind == EKind::kDead) Release();
  return true;
}

void CFuseStandIn::Release() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
}

std::string WithFuseStandIn(const std::string& folder, CFuseStandIn::EKind kind,
                            const std::function<void(CFuseStandIn&)>& scenario) {
  std::string refusal;
  const std::string refused = InMountNamespace([&] {
    CFuseStandIn standIn;
    if (!standIn.Mount(folder, kind)) {
      refusal = standIn.Refusal();
      return;
    }
    scenario(standIn);
  });
  return refused.empty() ? refusal : refused;
}

bool WaitsOnFuse(pid_t pid) {
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error))
    if (ReadFile(task.path().string() + "/wchan").find("fuse") != std::string::npos) return true;
  return false;
}

}  // namespace vxmtest
