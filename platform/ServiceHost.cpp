/*
 * Chooses between two kinds of service host and supplies the PID file's path and the wait for its
 * release. An existing installation decides first; whether the user's systemd runs matters only
 * when neither kind is installed.
 */
#include "platform/ServiceHost.h"

#include <sys/stat.h>

#include <thread>

#include "platform/Folders.h"
#include "platform/PidFile.h"
#include "platform/ServiceRecord.h"
#include "platform/SystemdUserUnit.h"

namespace {

// True when the user's systemd instance listens (systemctl --user talks to it there).
bool UserSystemdRuns() {
  // The folder has to end in '/', since names are appended to it directly, here and in
  // PidFilePath.
  const std::string runtime = vxm::RuntimeFolder();
  struct stat st {};
  return !runtime.empty() && stat((runtime + "systemd/private").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

std::unique_ptr<CServiceHost> CServiceHost::Create(const SIdentity& identity, const STimes& times) {
  auto unit = std::make_unique<CSystemdUserUnit>(identity, times);
  if (unit->IsInstalled()) return unit;
  auto record = std::make_unique<CServiceRecord>(identity, times);
  if (record->IsInstalled() || !UserSystemdRuns()) return record;
  return unit;
}

std::string CServiceHost::PidFilePath(const std::string& name) {
  const std::string runtime = vxm::RuntimeFolder();
  return runtime.empty() ? std::string() : runtime + name + ".pid";
}

bool CServiceHost::WaitPidFileFree() const {
  const std::string path = PidFilePath(m_identity.name);
  const auto end = std::chrono::steady_clock::now() + m_times.stop;
  // The lock is tested before the time, so a free file gives true even with a stop time of 0.
  while (vxm::CPidFile::Holder(path) != 0) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}
