/*
 * Spawns a child with its output sent to a log and owns it through m_pid, which is above zero only
 * while a child still has to be reaped. Kill and the destructor both signal first and then wait,
 * so no zombie is left.
 */
#include "support/PeerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace vxmtest {

bool CPeerProcess::Start(const std::vector<std::string>& args, const std::string& log) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& arg : copy) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int rc = posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp leaves the pid unspecified on failure; -1 keeps Kill and the destructor from
  // signalling a stranger.
  if (rc != 0) m_pid = -1;
  return rc == 0;
}

void CPeerProcess::Kill() {
  if (m_pid <= 0) return;
  kill(m_pid, SIGKILL);
  waitpid(m_pid, nullptr, 0);
  m_pid = -1;
}

CPeerProcess::~CPeerProcess() {
  if (m_pid <= 0) return;
  kill(m_pid, SIGTERM);
  // 30 tries 100 ms apart give the child about 3 s to act on SIGTERM.
  for (int i = 0; i < 30; ++i) {
    if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(m_pid, SIGKILL);
  waitpid(m_pid, nullptr, 0);
}

}  // namespace vxmtest
