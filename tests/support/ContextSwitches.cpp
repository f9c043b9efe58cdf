#include "support/ContextSwitches.h"

#include <dirent.h>

#include <cstdlib>
#include <sstream>

#include "support/TestEnv.h"

namespace vxmtest {
namespace {

// Voluntary plus involuntary switches of the task at `task` (a /proc folder).
long TaskSwitches(const std::string& task) {
  std::istringstream status(ReadFile(task + "/status"));
  long switches = 0;
  for (std::string line; std::getline(status, line);) {
    if (line.find("voluntary_ctxt_switches:") != std::string::npos)
      switches += std::atol(line.c_str() + line.find(':') + 1);
  }
  return switches;
}

// Of the tasks of `process` (a /proc folder) whose name starts with `prefix`.
long Switches(const std::string& process, const std::string& prefix) {
  DIR* tasks = opendir((process + "/task").c_str());
  if (!tasks) return -1;
  long switches = -1;
  while (dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    const std::string task = process + "/task/" + entry->d_name;
    if (ReadFile(task + "/comm").rfind(prefix, 0) != 0) continue;
    switches = (switches < 0 ? 0 : switches) + TaskSwitches(task);
  }
  closedir(tasks);
  return switches;
}

}  // namespace

long ThreadSwitches(const std::string& prefix) { return Switches("/proc/self", prefix); }

long ProcessSwitches(pid_t pid) { return Switches("/proc/" + std::to_string(pid), ""); }

}  // namespace vxmtest
