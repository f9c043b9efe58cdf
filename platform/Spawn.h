#pragma once
// Starting programs from an argument vector (never a shell) with posix_spawn.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace vxm {

// waitpid, tried again when a signal interrupts it (a blocking wait that
// returned early would leave the child a zombie): the pid, 0 (WNOHANG, still
// running) or -1 with errno set.
pid_t WaitChild(pid_t pid, int* status, int options);

// How a run with a time limit ended.
struct CRunOutcome {
  bool started = false;   // the program ran
  int startError = 0;     // errno of a failed start
  bool timedOut = false;  // it ran over the time and was killed
  bool exited = false;    // it ended by itself: exitCode is its code
  int exitCode = -1;
  int signal = 0;         // the signal that ended it, else 0
};
// Runs `argv` as RunAndWait does and tells how it ended.
CRunOutcome RunWithTimeLimit(const std::vector<std::string>& argv, std::chrono::milliseconds timeout);

// Runs argv[0] (looked up on PATH when it holds no '/') and waits up to
// `timeout` for its end: its exit code; -1 when it did not start, died from a
// signal or ran over the time (then it is killed).
int RunAndWait(const std::vector<std::string>& argv, std::chrono::milliseconds timeout);
// Starts argv[0] (a path) in a session of its own with standard input and output
// on /dev/null and `extraEnv` entries ("NAME=value") added: its pid, 0 on failure.
pid_t SpawnDetached(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv);

}  // namespace vxm
