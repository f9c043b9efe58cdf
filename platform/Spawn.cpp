#include "platform/Spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace vxm {

namespace {

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// RAII for the spawn attributes and file actions.
struct CSpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  CSpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~CSpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  CSpawnSetup(const CSpawnSetup&) = delete;
  CSpawnSetup& operator=(const CSpawnSetup&) = delete;
};

}  // namespace

pid_t WaitChild(pid_t pid, int* status, int options) {
  pid_t done;
  while ((done = waitpid(pid, status, options)) < 0 && errno == EINTR) {
  }
  return done;
}

CRunOutcome RunWithTimeLimit(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
  CRunOutcome outcome;
  if (argv.empty()) {
    outcome.startError = ENOENT;
    return outcome;
  }
  std::vector<std::string> args = argv;
  std::vector<char*> pointers = Pointers(args);
  CSpawnSetup setup;
  posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, pointers[0], &setup.actions, &setup.attributes, pointers.data(), environ);
  if (error != 0) {
    outcome.startError = error;
    return outcome;
  }
  outcome.started = true;
  const auto end = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  pid_t done;
  while ((done = WaitChild(pid, &status, WNOHANG)) == 0) {
    if (std::chrono::steady_clock::now() >= end) {
      kill(pid, SIGKILL);
      WaitChild(pid, &status, 0);
      outcome.timedOut = true;
      return outcome;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (done == pid && WIFEXITED(status)) {
    outcome.exited = true;
    outcome.exitCode = WEXITSTATUS(status);
  } else if (done == pid && WIFSIGNALED(status)) {
    outcome.signal = WTERMSIG(status);
  }
  return outcome;
}

int RunAndWait(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
  const CRunOutcome outcome = RunWithTimeLimit(argv, timeout);
  return outcome.exited ? outcome.exitCode : -1;
}

pid_t SpawnDetached(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv) {
  if (argv.empty() || argv[0].find('/') == std::string::npos) return 0;
  std::vector<std::string> args = argv;
  std::vector<std::string> env = extraEnv;  // first, so they win over inherited ones
  for (char** entry = environ; entry && *entry; ++entry) env.emplace_back(*entry);
  std::vector<char*> argPointers = Pointers(args);
  std::vector<char*> envPointers = Pointers(env);
  CSpawnSetup setup;
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    posix_spawn_file_actions_addopen(&setup.actions, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  if (posix_spawn(&pid, argPointers[0], &setup.actions, &setup.attributes, argPointers.data(), envPointers.data()) != 0)
    return 0;
  return pid;
}

}  // namespace vxm
