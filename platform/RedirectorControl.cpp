// Suspend, resume, priorities and the end of the child of a CRedirector.
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/Redirector.h"
#include "platform/Spawn.h"

namespace {

struct SClassNice {
  int priorityClass;
  int nice;
};
constexpr SClassNice kClassNice[] = {
    {CRedirector::kPriorityIdle, 19},        {CRedirector::kPriorityBelowNormal, 10},
    {CRedirector::kPriorityNormal, 0},       {CRedirector::kPriorityAboveNormal, -5},
    {CRedirector::kPriorityHigh, -10},       {CRedirector::kPriorityRealtime, -20},
};

int ExitCodeOf(int status) {
  if (WIFEXITED(status))
    return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// Sets the nice value of one thread of the child when it differs.
bool SetNice(id_t tid, int nice, int* error) {
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, tid);
  if ((current == -1 && errno != 0) || (current != nice && setpriority(PRIO_PROCESS, tid, nice) != 0)) {
    if (error)
      *error = errno;
    return false;
  }
  return true;
}

}  // namespace

int CRedirector::NiceOfClass(int priorityClass) {
  for (const SClassNice& entry : kClassNice)
    if (entry.priorityClass == priorityClass)
      return entry.nice;
  return 0;
}

// Windows thread priorities -15 (idle) .. 15 (time critical), two nice steps each.
int CRedirector::ThreadNice() const {
  return std::clamp(NiceOfClass(m_priorityClass) - 2 * m_threadPriority, -20, 19);
}

bool CRedirector::ChildEnded() {
  std::lock_guard<std::mutex> guard(m_reapLock);
  if (m_pid <= 0 || m_reaped)
    return m_reaped;
  int status = 0;
  const pid_t done = vxm::WaitChild(m_pid, &status, WNOHANG);
  if (done == m_pid || (done < 0 && errno == ECHILD)) {
    m_reaped = true;
    m_exitCode = done == m_pid ? ExitCodeOf(status) : -1;
  }
  return m_reaped;
}

// Polls for the child's end; `timeoutMs` < 0 blocks until it is reaped.
bool CRedirector::WaitReaped(int timeoutMs) {
  if (timeoutMs < 0) {
    std::lock_guard<std::mutex> guard(m_reapLock);
    int status = 0;
    if (!m_reaped && vxm::WaitChild(m_pid, &status, 0) == m_pid)
      m_exitCode = ExitCodeOf(status);
    m_reaped = true;  // reaped now, or not our child (ECHILD)
    return true;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!ChildEnded()) {
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Signals the child's process group (what the child started too), else the child.
void CRedirector::SignalGroup(int signal) {
  if (kill(-m_pid, signal) != 0)
    kill(m_pid, signal);
}

void CRedirector::Terminate(int graceMs) {
  if (m_pid <= 0 || ChildEnded())
    return;
  SignalGroup(SIGTERM);
  if (m_suspended)
    SignalGroup(SIGCONT);  // a stopped child cannot act on SIGTERM
  if (!WaitReaped(graceMs)) {
    SignalGroup(SIGKILL);
    WaitReaped(-1);
  }
  kill(-m_pid, SIGKILL);  // what the child started and left behind
}

int CRedirector::Suspend() {
  if (m_pid <= 0 || m_suspended || ChildEnded() || kill(m_pid, SIGSTOP) != 0)
    return -1;
  m_suspended = true;
  return 0;
}

int CRedirector::Resume() {
  if (m_pid <= 0 || !m_suspended || ChildEnded() || kill(m_pid, SIGCONT) != 0)
    return -1;
  m_suspended = false;
  return 1;
}

bool CRedirector::ApplyPriorityClass(int* error) {
  if (m_pid <= 0)
    return false;
  const std::string tasks = "/proc/" + std::to_string(m_pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (!dir)
    return SetNice(static_cast<id_t>(m_pid), NiceOfClass(m_priorityClass), error);
  bool ok = true;
  while (const dirent* entry = readdir(dir)) {
    const long tid = std::strtol(entry->d_name, nullptr, 10);
    if (tid > 0)
      ok = SetNice(static_cast<id_t>(tid), NiceOfClass(m_priorityClass), error) && ok;
  }
  closedir(dir);
  return ok;
}

bool CRedirector::ApplyThreadPriority(int* error) {
  return m_pid > 0 && SetNice(static_cast<id_t>(m_pid), ThreadNice(), error);
}
