#pragma once
// The manager program run by the tests, offscreen, in the test's XDG folders,
// its output in a file; SIGKILL when the object goes while it still runs.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <chrono>
#include <string>
#include <thread>

extern char** environ;

namespace managertest {

class CManagerProcess {
public:
  explicit CManagerProcess(std::string program = VXM_MANAGER_EXE) : m_program(std::move(program)) {}
  CManagerProcess(const CManagerProcess&) = delete;
  CManagerProcess& operator=(const CManagerProcess&) = delete;
  ~CManagerProcess() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
  }

  bool Start(const std::string& output) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    char* argv[] = {m_program.data(), nullptr};
    const int rc = posix_spawn(&m_pid, m_program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) m_pid = -1;
    return rc == 0;
  }
  pid_t Pid() const { return m_pid; }
  // Waits up to `limit` for the end: true with the exit code (-1 after a signal).
  bool WaitExit(std::chrono::milliseconds limit, int& exitCode) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (m_pid > 0) {
      int status = 0;
      if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
      }
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // Sends `signal`; then as WaitExit, with the time it took.
  bool SignalAndWait(int signal, std::chrono::milliseconds limit, int& exitCode, std::chrono::milliseconds& took) {
    const auto start = std::chrono::steady_clock::now();
    if (m_pid <= 0 || kill(m_pid, signal) != 0) return false;
    const bool ended = WaitExit(limit, exitCode);
    took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return ended;
  }

private:
  std::string m_program;
  pid_t m_pid = -1;
};

}  // namespace managertest
