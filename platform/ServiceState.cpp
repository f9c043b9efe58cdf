#include "platform/ServiceState.h"

#include <sys/stat.h>

#include "platform/Folders.h"
#include "platform/PidFile.h"
#include "platform/ServiceRecord.h"
#include "platform/SystemdUserUnit.h"

namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return !path.empty() && lstat(path.c_str(), &st) == 0;
}

// "systemctl --user enable" links the unit into the target its [Install] names.
std::string EnabledLink(const SServiceIdentity& identity) {
  const std::string root = vxm::ConfigRootFolder();
  return root.empty() ? std::string() : root + "systemd/user/default.target.wants/" + identity.name + ".service";
}

}  // namespace

SServiceState QueryServiceState(const SServiceIdentity& identity) {
  SServiceState state;
  state.pid = vxm::CPidFile::Holder(CServiceHost::PidFilePath(identity.name));
  state.running = state.pid != 0;
  const CSystemdUserUnit unit(identity, SServiceTimes());
  if (unit.IsInstalled()) {
    state.installed = true;
    state.automatic = Exists(EnabledLink(identity));
    unit.ReadProgram(state.program);
    return state;
  }
  const CServiceRecord record(identity, SServiceTimes());
  state.installed = record.Read(state.program, state.automatic);
  return state;
}
