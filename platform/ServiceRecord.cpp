/*
 * Keeps a service as a small text record and runs it as a detached process. Whether it runs is
 * read from the lock on its PID file, never from the record. Start listens on a notify socket
 * before it spawns, so an early READY=1 is not lost; Stop signals the lock's holder and waits for
 * the lock to go. Install and SetAutomatic both write a temporary file and rename it over the
 * record.
 */
#include "platform/ServiceRecord.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "common/PathUtils.h"
#include "platform/Folders.h"
#include "platform/PidFile.h"
#include "platform/ServiceNotify.h"
#include "platform/Spawn.h"

namespace {

constexpr const char kProgramKey[] = "Program=";
constexpr const char kStartKey[] = "StartType=";

}  // namespace

std::string CServiceRecord::RecordPath() const {
  const std::string root = vxm::ConfigRootFolder();
  return root.empty() ? std::string() : root + "VexmiraMedia/" + m_identity.name + ".service";
}

bool CServiceRecord::IsInstalled() const {
  std::string program;
  bool automatic = false;
  return Read(program, automatic);
}

bool CServiceRecord::Read(std::string& program, bool& automatic) const {
  std::ifstream in(RecordPath());
  if (!in) return false;
  std::string line;
  program.clear();
  automatic = false;
  while (std::getline(in, line)) {
    // sizeof counts the terminator, so one less is the key's length: "Program=" has 8 characters
    // and the path begins at index 8.
    if (line.rfind(kProgramKey, 0) == 0) program = line.substr(sizeof kProgramKey - 1);
    if (line.rfind(kStartKey, 0) == 0) automatic = line.substr(sizeof kStartKey - 1) == "auto";
  }
  return !program.empty();
}

int CServiceRecord::Write(const std::string& program, bool automatic) const {
  const std::string path = RecordPath();
  // A line break would split the path over two lines of the record, and Read would return only its
  // first part.
  if (path.empty() || program.empty() || program.find('\n') != std::string::npos) return EINVAL;
  if (!vxm::MakeFolders(vxm::FolderOf(path))) return errno ? errno : EACCES;
  const std::string temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << m_identity.displayName << "\n" << kProgramKey << program << "\n" << kStartKey
        << (automatic ? "auto" : "manual") << "\n";
    if (!out.flush()) return EIO;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0 ? 0 : errno;
}

int CServiceRecord::Install(const std::string& program) {
  if (IsInstalled()) return EEXIST;
  return Write(program, true);
}

int CServiceRecord::Uninstall() {
  if (!IsInstalled()) return ENOENT;
  return unlink(RecordPath().c_str()) == 0 ? 0 : errno;
}

bool CServiceRecord::IsRunning() const {
  return vxm::CPidFile::Holder(PidFilePath(m_identity.name)) != 0;
}

int CServiceRecord::Start() {
  m_exitCode = -1;
  std::string program;
  bool automatic = false;
  if (!Read(program, automatic)) return ENOENT;
  if (IsRunning()) return EALREADY;
  const std::string runtime = vxm::RuntimeFolder();
  vxm::CServiceNotifyListener listener;
  if (runtime.empty() || !listener.Open(runtime + m_identity.name + ".notify")) return EACCES;
  const pid_t pid = vxm::SpawnDetached({program}, {"NOTIFY_SOCKET=" + listener.Path()});
  if (pid == 0) return ENOEXEC;
  bool ended = false;
  int status = 0;
  const bool ready = listener.WaitReady(m_times.start, [pid, &ended, &status] {
    // A successful waitpid reaps the child, so the status is kept here for the exit code below; it
    // cannot be fetched a second time.
    ended = waitpid(pid, &status, WNOHANG) == pid;
    return ended;
  });
  if (ready) return 0;
  if (!ended) return ETIMEDOUT;
  // A child killed by signal 9 gives 128 + 9 = 137.
  m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return ECHILD;
}

int CServiceRecord::Stop() {
  const pid_t pid = vxm::CPidFile::Holder(PidFilePath(m_identity.name));
  if (pid == 0) return 0;
  // ESRCH means the process ended after Holder read its id, which is no failure to stop it.
  if (kill(pid, SIGTERM) != 0 && errno != ESRCH) return errno;
  if (!WaitPidFileFree()) return ETIMEDOUT;
  waitpid(pid, nullptr, WNOHANG);  // our own child when this process started it
  return 0;
}

int CServiceRecord::SetAutomatic(bool automatic) {
  std::string program;
  bool current = false;
  // Write replaces the whole record, so the program is read first and carried over.
  if (!Read(program, current)) return ENOENT;
  return Write(program, automatic);
}
