/*
 * Starts a child through vfork and passes its merged output to OnOutput from a reader thread. Open
 * clears the last run, StartChild leaves the pid and two pipe ends in the members, and only then
 * does the reader start. Close wakes the reader through the stop pipe and, unless it runs on the
 * reader itself, joins it before closing the descriptors it polls. The child outlives Close, so
 * Open and the destructor terminate it separately.
 */
#include "platform/Redirector.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "common/StringUtils.h"
#include "platform/Spawn.h"

namespace {

void CloseFd(int& fd) {
  if (fd >= 0)
    close(fd);
  fd = -1;
}

// Runs in the vfork child on the parent's memory: system calls only. Handlers
// go back to their defaults before any signal is let in.
[[noreturn]] void ExecChild(char* const* argv, int input, int output, int errorPipe, pid_t parent, int nice) {
  struct sigaction standard{};
  standard.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction current{};
    // A parent's handler running here would work on the parent's memory, which vfork shares.
    // Ignored signals stay ignored across the exec, other than SIGPIPE, which is reset below.
    if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler != SIG_IGN && current.sa_handler != SIG_DFL)
      sigaction(sig, &standard, nullptr);
  }
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  setpgid(0, 0);  // a group of its own: a stop reaches whatever it starts, a terminal's Ctrl-C does not
  // The death signal covers only a parent that dies after prctl; one gone before it shows up as a
  // changed parent id.
  if (getppid() != parent)
    _exit(127);
  dup2(input, STDIN_FILENO);
  dup2(output, STDOUT_FILENO);
  dup2(output, STDERR_FILENO);
  // Marking instead of closing keeps errorPipe writable until the exec, whose success closes it.
  close_range(3, UINT_MAX, CLOSE_RANGE_CLOEXEC);  // nothing else of ours leaks into the child
  sigaction(SIGPIPE, &standard, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (nice != 0)
    setpriority(PRIO_PROCESS, 0, nice);  // a raise we may not make is skipped
  execv(argv[0], argv);
  const int error = errno;
  ssize_t ignored = write(errorPipe, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

}  // namespace

CRedirector::~CRedirector() {
  Close();
  if (m_pid > 0 && !ChildEnded())
    Terminate();  // never leave a zombie or an orphan writing into a closed pipe
}

bool CRedirector::Open(const std::vector<std::string>& argv) {
  Close();
  if (m_pid > 0 && !ChildEnded())
    Terminate();
  m_pid = 0;
  m_reaped = false;
  m_exitCode = -1;
  // Left set, it would suppress the next child's end text.
  m_endSent = false;
  m_suspended = false;
  int error = 0;
  if (argv.empty() || argv[0].empty()) {
    error = ENOENT;
  } else if (pipe2(m_stopPipe, O_CLOEXEC) != 0) {
    error = errno;
  } else if (StartChild(argv, error)) {
    m_reader = std::thread(&CRedirector::ReadThread, this);
    return true;
  }
  OnError(vxm::Format("Redirect console error: %x\r\n", static_cast<unsigned>(error)));
  Close();
  errno = error;
  return false;
}

bool CRedirector::StartChild(const std::vector<std::string>& argv, int& error) {
  int output[2] = {-1, -1}, input[2] = {-1, -1}, errorPipe[2] = {-1, -1};
  if (pipe2(output, O_CLOEXEC) != 0 || pipe2(input, O_CLOEXEC) != 0 || pipe2(errorPipe, O_CLOEXEC) != 0) {
    error = errno;
    for (int* fd : {&output[0], &output[1], &input[0], &input[1], &errorPipe[0], &errorPipe[1]})
      CloseFd(*fd);
    return false;
  }
  // execv takes non-const char pointers, so they point into this copy. Both vectors are built
  // before the vfork because the child must not allocate on the shared memory.
  std::vector<std::string> args = argv;
  std::vector<char*> pointers;
  for (std::string& arg : args)
    pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  const pid_t parent = getpid();
  const int nice = NiceOfClass(m_priorityClass);
  // vfork: the child borrows this thread's memory until its exec, so no page
  // tables are copied and the other threads take no copy-on-write faults; it
  // starts with every signal blocked.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t pid = vfork();
  if (pid == 0)
    ExecChild(pointers.data(), input[0], output[1], errorPipe[1], parent, nice);
  const int forkError = errno;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (pid > 0)
    setpgid(pid, pid);  // also here, so that a stop right after the start finds the group
  error = pid < 0 ? forkError : 0;
  // The child's ends must be closed here: with output[1] open the reader would never see end of
  // file, and with errorPipe[1] open the read below could block for good.
  CloseFd(input[0]);
  CloseFd(output[1]);
  CloseFd(errorPipe[1]);
  if (pid > 0) {
    int execError = 0;
    ssize_t n;
    // A successful exec closes the last write end and the read gives 0; a failed one delivers its
    // errno, for example 2 for a missing program.
    while ((n = read(errorPipe[0], &execError, sizeof execError)) < 0 && errno == EINTR) {
    }
    if (n == sizeof execError) {
      error = execError;
      vxm::WaitChild(pid, nullptr, 0);  // it is leaving with 127
    }
  }
  CloseFd(errorPipe[0]);
  if (error != 0) {
    CloseFd(input[1]);
    CloseFd(output[0]);
    return false;
  }
  // Non-blocking, so ReadRemaining stops at an empty pipe even when a process the child started
  // still holds the write end.
  fcntl(output[0], F_SETFL, fcntl(output[0], F_GETFL) | O_NONBLOCK);
  m_pid = pid;
  m_outputRead = output[0];
  m_inputWrite = input[1];
  return true;
}

void CRedirector::Close() {
  if (m_reader.joinable()) {
    if (m_stopPipe[1] >= 0) {
      ssize_t ignored = write(m_stopPipe[1], "x", 1);
      (void)ignored;
    }
    // Close called from OnOutput runs on the reader, which cannot join itself; it is detached, and
    // its loops stop at the descriptors ClosePipes set to -1.
    if (m_reader.get_id() == std::this_thread::get_id())
      m_reader.detach();
    else
      m_reader.join();
  }
  ClosePipes();
}

void CRedirector::ClosePipes() {
  CloseFd(m_stopPipe[0]);
  CloseFd(m_stopPipe[1]);
  CloseFd(m_inputWrite);
  CloseFd(m_outputRead);
}

void CRedirector::ReadThread() {
  // On Linux this call with a thread id changes that thread alone, so the rest of the process
  // keeps its nice value.
  if (m_threadPriority != 0)
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), ThreadNice());
  while (m_outputRead >= 0) {
    pollfd fds[2] = {{m_outputRead, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
    const int rc = poll(fds, 2, m_readerWaitMs);
    if (rc < 0 && errno == EINTR)
      continue;
    if (rc < 0) {
      SendEndText(errno);
      return;
    }
    if (fds[1].revents != 0)
      return;
    if (fds[0].revents != 0) {
      if (ReadChunk() == 0) {
        WaitChildOrStop();
        return;
      }
      continue;
    }
    // Reached when poll times out: a process the child started can keep the pipe open after the
    // child's end, so waiting for end of file alone might never finish.
    if (ChildEnded()) {
      ReadRemaining();
      return;
    }
  }
}

int CRedirector::ReadChunk() {
  char buffer[10240];
  const ssize_t n = read(m_outputRead, buffer, sizeof buffer - 1);
  if (n > 0) {
    OnOutput(std::string(buffer, static_cast<size_t>(n)));
    return static_cast<int>(n);
  }
  if (n < 0 && (errno == EAGAIN || errno == EINTR))
    return -1;
  SendEndText(n == 0 ? kBrokenPipeCode : errno);
  return 0;
}

void CRedirector::ReadRemaining() {
  while (m_outputRead >= 0 && ReadChunk() > 0) {
  }
}

void CRedirector::SendEndText(long code) {
  if (m_endSent)
    return;
  m_endSent = true;
  OnOutput(vxm::Format("\r\n%s: Child process ended with code: %ld\r\n", kEndMarker, code));
}

void CRedirector::WaitChildOrStop() {
  while (!ChildEnded()) {
    pollfd stop = {m_stopPipe[0], POLLIN, 0};
    if (m_stopPipe[0] < 0 || poll(&stop, 1, m_readerWaitMs) > 0)
      return;
  }
}

std::string CRedirector::JoinCommandLine(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& arg : argv) {
    if (!line.empty())
      line += ' ';
    // An empty argument is written as "" so that it stays visible, and a "b becomes "a \"b".
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) {
      line += arg;
      continue;
    }
    line += '"';
    for (char c : arg) {
      if (c == '"')
        line += '\\';
      line += c;
    }
    line += '"';
  }
  return line;
}
