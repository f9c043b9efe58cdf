#pragma once
// A server under benchmark: started in its own process group with extra
// environment and its output in a log file; memory and CPU summed over every
// process of the group (a server that forks counts its children); SIGTERM to
// the group, then SIGKILL, when stopped or destroyed. Each group id is also
// appended to $VXM_BENCH_PGIDS so the calling script can end leftovers.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace bench {

struct SUsage {
  double rssMb = 0, peakMb = 0;  // VmRSS and VmHWM summed
  double cpuSeconds = 0;         // user and system, with reaped children
  long long cpuTicks = 0;        // the same in clock ticks
  int threads = 0, openFiles = 0;  // summed
  long long switches = 0;  // context switches (voluntary and not) of the threads alive now, summed
};

class CBenchProcess {
public:
  CBenchProcess() = default;
  ~CBenchProcess() { Stop(); }
  CBenchProcess(const CBenchProcess&) = delete;
  CBenchProcess& operator=(const CBenchProcess&) = delete;

  // Starts `args` (args[0] looked up in PATH) with `env` ("NAME=value") added.
  bool Start(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& log) {
    std::vector<std::string> strings = args;
    std::vector<char*> argv, envp;
    for (std::string& arg : strings) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = env;
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);  // earlier entries win
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    const int rc = posix_spawnp(&m_pid, argv[0], &actions, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      m_pid = -1;
      return false;
    }
    if (const char* file = std::getenv("VXM_BENCH_PGIDS")) std::ofstream(file, std::ios::app) << m_pid << "\n";
    return true;
  }

  bool Running() {
    if (m_pid <= 0) return false;
    if (waitpid(m_pid, &m_status, WNOHANG) == m_pid) {
      Reap();
      return false;
    }
    return true;
  }

  // Memory and CPU of the group now; processes named in `skip` (helpers such
  // as a session bus) are left out.
  SUsage Usage(const std::vector<std::string>& skip = {}) const {
    SUsage usage;
    if (m_pid <= 0) return usage;
    DIR* dir = opendir("/proc");
    if (!dir) return usage;
    while (dirent* entry = readdir(dir)) {
      const int pid = std::atoi(entry->d_name);
      if (pid > 0) Add(pid, skip, usage);
    }
    closedir(dir);
    return usage;
  }

  // SIGTERM to the group, SIGKILL after 10 s.
  void Stop() {
    if (m_pid <= 0) return;
    kill(-m_pid, SIGTERM);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool ended = false;
    while (!(ended = waitpid(m_pid, &m_status, WNOHANG) == m_pid) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    kill(-m_pid, SIGKILL);
    if (!ended) waitpid(m_pid, &m_status, 0);
    Reap();
  }
  pid_t Pid() const { return m_pid; }
  // The exit code of the ended process; -1 when a signal ended it.
  int ExitCode() const { return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1; }

private:
  void Reap() {
    if (m_pid > 0) kill(-m_pid, SIGKILL);  // children left behind
    m_pid = -1;
  }
  void Add(int pid, const std::vector<std::string>& skip, SUsage& usage) const {
    std::ifstream statFile("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(statFile, stat);
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) return;
    const std::string name = stat.substr(open + 1, close - open - 1);
    std::istringstream fields(stat.substr(close + 2));
    std::vector<std::string> f{std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
    if (f.size() < 15 || std::atoi(f[2].c_str()) != m_pid) return;  // f[2]: process group
    for (const std::string& s : skip)
      if (name == s) return;
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    for (int i = 11; i <= 14; ++i) {
      usage.cpuTicks += std::atoll(f[static_cast<size_t>(i)].c_str());
      usage.cpuSeconds += std::atof(f[static_cast<size_t>(i)].c_str()) / tick;
    }
    usage.switches += Switches(pid);
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("VmRSS:", 0) == 0) usage.rssMb += std::atof(line.c_str() + 6) / 1024;
      if (line.rfind("VmHWM:", 0) == 0) usage.peakMb += std::atof(line.c_str() + 6) / 1024;
      if (line.rfind("Threads:", 0) == 0) usage.threads += std::atoi(line.c_str() + 8);
    }
    if (DIR* fds = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
      while (dirent* entry = readdir(fds)) usage.openFiles += entry->d_name[0] != '.';
      closedir(fds);
    }
  }

  // Voluntary and involuntary switches of every thread of `pid`, from /proc/PID/task/*/status.
  static long long Switches(int pid) {
    long long switches = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) return 0;
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      std::ifstream status(tasks + "/" + entry->d_name + "/status");
      for (std::string line; std::getline(status, line);)
        if (line.find("voluntary_ctxt_switches:") != std::string::npos)
          switches += std::atoll(line.c_str() + line.find(':') + 1);
    }
    closedir(dir);
    return switches;
  }

  pid_t m_pid = -1;
  int m_status = 0;
};

}  // namespace bench
