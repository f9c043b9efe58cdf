#pragma once
// The server program run by the program tests: "foreground expandedlog" with
// its output in a log file; SIGTERM to stop, SIGKILL when the object goes
// while it still runs.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

extern char** environ;

namespace servertest {

class CServerProcess {
public:
  pid_t Pid() const { return m_pid; }
  const std::string& LogPath() const { return m_log; }
  // The build's server program, or a copy of it at `program`.
  bool Start(const std::string& log, std::string program = VXM_SERVER_EXE) {
    m_log = log;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    char word[] = "foreground";
    char expanded[] = "expandedlog";
    char* argv[] = {program.data(), word, expanded, nullptr};
    const int rc = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0;
  }
  // SIGTERM (or `signal`), then the time until the process ended within `limit` (-1 s when it had to be killed).
  std::chrono::milliseconds Stop(int& status, std::chrono::seconds limit = std::chrono::seconds(15),
                                 int signal = SIGTERM) {
    const auto start = std::chrono::steady_clock::now();
    kill(m_pid, signal);
    while (std::chrono::steady_clock::now() - start < limit) {
      if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    DumpThreads();
    return std::chrono::milliseconds(-1000);
  }
  // Every thread's stack on stderr, to show what held a stop up (when gdb is here; it gets
  // 30 s, since it cannot stop a thread blocked in the kernel).
  void DumpThreads() const {
    const std::string command = "command -v gdb >/dev/null && timeout 30 gdb -p " + std::to_string(m_pid) +
                                " -batch -nx -ex 'thread apply all bt' 2>&1 | grep -E '^(Thread|#)' >&2";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "no thread dump\n");
  }
  // SIGKILL, as a crash or a power cut would end it.
  void Kill() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }
  ~CServerProcess() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
  }

private:
  pid_t m_pid = -1;
  std::string m_log;
};

}  // namespace servertest
