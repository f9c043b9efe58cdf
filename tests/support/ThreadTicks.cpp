/*
 * Walks /proc/self/task and adds up the CPU ticks of the threads whose comm equals the name; a
 * thread that ended meanwhile reads as empty and is skipped.
 */
#include "support/ThreadTicks.h"

#include <dirent.h>

#include <sstream>

#include "support/TestEnv.h"

namespace vxmtest {

long ThreadTicks(const std::string& name) {
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return -1;
  long ticks = -1;
  while (dirent* entry = readdir(tasks)) {
    const std::string task = std::string("/proc/self/task/") + entry->d_name;
    const std::string comm = ReadFile(task + "/comm");
    if (comm.empty() || comm.substr(0, comm.find('\n')) != name) continue;
    const std::string stat = ReadFile(task + "/stat");
    // A thread name may itself hold blanks or ')', so fields are counted from the last ')'. Two
    // characters on is field 3, where the loop starts; 14 and 15 are user and system time.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14) utime = std::stol(field);
      if (i == 15) stime = std::stol(field);
    }
    ticks = (ticks < 0 ? 0 : ticks) + utime + stime;
  }
  closedir(tasks);
  return ticks;
}

}  // namespace vxmtest
