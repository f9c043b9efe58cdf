#include "platform/SystemdUserUnit.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

#include "common/PathUtils.h"
#include "platform/Folders.h"
#include "platform/Spawn.h"

namespace {

constexpr auto kSystemctlTime = std::chrono::seconds(120);

// `path` quoted for ExecStart: backslash and quote escaped, '%' and '$' doubled.
std::string QuotedForUnit(const std::string& path) {
  std::string quoted = "\"";
  for (const char c : path) {
    if (c == '\\' || c == '"') quoted += '\\';
    if (c == '%' || c == '$') quoted += c;
    quoted += c;
  }
  return quoted + "\"";
}

// The path QuotedForUnit wrote; "" when `quoted` is not in that form.
std::string UnquotedFromUnit(const std::string& quoted) {
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return std::string();
  std::string path;
  for (size_t i = 1; i + 1 < quoted.size(); ++i) {
    const char c = quoted[i];
    if (c == '\\' || ((c == '%' || c == '$') && quoted[i + 1] == c)) ++i;
    if (i + 1 >= quoted.size()) return std::string();
    path += quoted[i];
  }
  return path;
}

constexpr const char kExecStart[] = "ExecStart=";

}  // namespace

std::string CSystemdUserUnit::UnitPath() const {
  const std::string root = vxm::ConfigRootFolder();
  return root.empty() ? std::string() : root + "systemd/user/" + m_identity.name + ".service";
}

std::string CSystemdUserUnit::UnitText(const std::string& program) const {
  for (const char c : program)
    if (static_cast<unsigned char>(c) < 0x20) return std::string();
  if (program.empty() || program[0] != '/') return std::string();
  const long stopSeconds = static_cast<long>((m_times.stop.count() + 999) / 1000);
  return "[Unit]\nDescription=" + m_identity.displayName + "\n# " + m_identity.description +
         "\n\n[Service]\nType=notify\n" + kExecStart + QuotedForUnit(program) +
         "\nTimeoutStopSec=" + std::to_string(stopSeconds) + "\n\n[Install]\nWantedBy=default.target\n";
}

int CSystemdUserUnit::Systemctl(const std::string& verb, bool withUnit) const {
  std::vector<std::string> argv = {"systemctl", "--user", "--quiet", verb};
  if (withUnit) argv.push_back(m_identity.name + ".service");
  return vxm::RunAndWait(argv, kSystemctlTime);
}

bool CSystemdUserUnit::ReadProgram(std::string& program) const {
  std::ifstream in(UnitPath());
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(kExecStart, 0) != 0) continue;
    program = UnquotedFromUnit(line.substr(sizeof kExecStart - 1));
    return !program.empty();
  }
  return false;
}

bool CSystemdUserUnit::IsInstalled() const {
  const std::string path = UnitPath();
  return !path.empty() && access(path.c_str(), F_OK) == 0;
}

bool CSystemdUserUnit::IsRunning() const { return IsInstalled() && Systemctl("is-active") == 0; }

int CSystemdUserUnit::Install(const std::string& program) {
  if (IsInstalled()) return EEXIST;
  const std::string path = UnitPath();
  const std::string text = UnitText(program);
  if (path.empty() || text.empty()) return EINVAL;
  if (!vxm::MakeFolders(vxm::FolderOf(path))) return EACCES;
  {
    std::ofstream out(path, std::ios::trunc);
    out << text;
    if (!out.flush()) return EIO;
  }
  if (Systemctl("daemon-reload", false) != 0 || Systemctl("enable") != 0) {
    std::remove(path.c_str());
    Systemctl("daemon-reload", false);
    return ECHILD;
  }
  return 0;
}

int CSystemdUserUnit::Uninstall() {
  if (!IsInstalled()) return ENOENT;
  Systemctl("disable");
  if (std::remove(UnitPath().c_str()) != 0) return errno;
  Systemctl("daemon-reload", false);
  return 0;
}

int CSystemdUserUnit::Start() {
  if (!IsInstalled()) return ENOENT;
  if (IsRunning()) return EALREADY;
  return Systemctl("start") == 0 ? 0 : ECHILD;
}

int CSystemdUserUnit::Stop() {
  if (!IsInstalled()) return 0;
  if (Systemctl("stop") != 0) return ECHILD;
  return WaitPidFileFree() ? 0 : ETIMEDOUT;
}

int CSystemdUserUnit::SetAutomatic(bool automatic) {
  if (!IsInstalled()) return ENOENT;
  return Systemctl(automatic ? "enable" : "disable") == 0 ? 0 : ECHILD;
}
