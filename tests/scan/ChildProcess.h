#pragma once
// A child process of the scanning tests (the peer program, or setpriv running
// it) with its standard output on a pipe. Killed when the object goes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

class CChildProcess {
public:
  // Starts `args` (args[0] a full path); false when it could not start.
  bool Start(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    m_out = fds[0];
    return rc == 0;
  }
  ~CChildProcess() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0) close(m_out);
  }
  pid_t Pid() const { return m_pid; }

  // The next line of output without its newline; "" at the end or after `timeoutMs`.
  std::string ReadLine(int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      if (const size_t nl = m_buffer.find('\n'); nl != std::string::npos) {
        std::string line = m_buffer.substr(0, nl);
        m_buffer.erase(0, nl + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      pollfd fd{m_out, POLLIN, 0};
      if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) return std::string();
      char chunk[4096];
      const ssize_t got = read(m_out, chunk, sizeof(chunk));
      if (got <= 0) return std::string();
      m_buffer.append(chunk, static_cast<size_t>(got));
    }
  }
  // Every remaining line (up to the end of output or `timeoutMs`).
  std::vector<std::string> ReadAll(int timeoutMs) {
    std::vector<std::string> lines;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      std::string line = ReadLine(static_cast<int>(left.count()));
      if (line.empty() && m_buffer.empty()) {
        pollfd fd{m_out, POLLIN, 0};
        if (poll(&fd, 1, 0) <= 0 || (fd.revents & POLLHUP)) break;
        continue;
      }
      lines.push_back(line);
    }
    return lines;
  }
  // The exit code, or -1 when it did not end within `timeoutMs` (it is killed then) or died by a signal.
  int Wait(int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (waitpid(m_pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return -1;
      }
      usleep(2000);
    }
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void Signal(int signal) {
    if (m_pid > 0) kill(m_pid, signal);
  }

private:
  pid_t m_pid = -1;
  int m_out = -1;
  std::string m_buffer;
};

#ifndef VXM_SCAN_PEER
#define VXM_SCAN_PEER ""
#endif
