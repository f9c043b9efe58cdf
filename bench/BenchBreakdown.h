#pragma once
// What an idle process holds: its resident memory from /proc/PID/smaps
// summed by mapped file (libraries, the database files), the heap, the main
// stack and anonymous memory (other stacks, arenas) on lines of their own,
// largest first; its private memory likewise; its threads by name and its
// open files by kind.
#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// Kilobytes of the smaps fields `fields` (each "Name:") summed by what is mapped.
inline std::map<std::string, long> SumByMapping(pid_t pid, const std::vector<std::string>& fields) {
  std::map<std::string, long> kb;
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  std::string line, name;
  while (std::getline(smaps, line)) {
    const size_t colon = line.find(':');
    const bool field = colon != std::string::npos && line.find(' ') > colon;
    if (!field) {
      // A mapping's head: "start-end perms offset dev inode [path]".
      size_t at = 0;
      for (int column = 0; column < 5 && at != std::string::npos; ++column) at = line.find_first_not_of(' ', line.find(' ', at));
      name = at == std::string::npos ? "[anonymous]" : line.substr(at);
      if (name.rfind("/", 0) == 0) name = name.substr(name.rfind('/') + 1);
      continue;
    }
    for (const std::string& wanted : fields)
      if (line.compare(0, colon + 1, wanted) == 0) kb[name] += std::atol(line.c_str() + colon + 1);
  }
  return kb;
}

// Resident kilobytes by what is mapped.
inline std::map<std::string, long> RssByMapping(pid_t pid) { return SumByMapping(pid, {"Rss:"}); }

// Kilobytes of one field of the process's smaps_rollup (0 when unreadable).
inline long RollupKb(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  const std::string head = field + ":";
  for (std::string line; std::getline(in, line);)
    if (line.rfind(head, 0) == 0) return std::atol(line.c_str() + head.size());
  return 0;
}

// The `top` largest lines of RssByMapping, then the rest summed, as MB; first
// the part shared with other processes (on a busy machine their library pages
// stay resident in the figure, which alone it would give back) and the
// proportional set.
inline void PrintRssByMapping(pid_t pid, size_t top) {
  std::printf("  of it shared clean with other processes %.1f MB, proportional set %.1f MB\n",
              static_cast<double>(RollupKb(pid, "Shared_Clean")) / 1024, static_cast<double>(RollupKb(pid, "Pss")) / 1024);
  const std::map<std::string, long> rss = RssByMapping(pid);
  std::vector<std::pair<long, std::string>> sorted;
  long total = 0;
  for (const auto& [name, kb] : rss) {
    sorted.emplace_back(kb, name);
    total += kb;
  }
  std::sort(sorted.rbegin(), sorted.rend());
  std::printf("  resident memory by mapping (%.1f MB in all):\n", static_cast<double>(total) / 1024);
  long rest = 0;
  for (size_t i = 0; i < sorted.size(); ++i) {
    if (i < top)
      std::printf("    %7.1f MB  %s\n", static_cast<double>(sorted[i].first) / 1024, sorted[i].second.c_str());
    else
      rest += sorted[i].first;
  }
  std::printf("    %7.1f MB  %zu others\n", static_cast<double>(rest) / 1024, sorted.size() > top ? sorted.size() - top : 0);
}

// Private kilobytes (clean and dirty: what goes when the process goes) by what is mapped.
inline std::map<std::string, long> PrivateByMapping(pid_t pid) {
  return SumByMapping(pid, {"Private_Clean:", "Private_Dirty:"});
}

// The private memory of PrivateByMapping, every mapping of 100 kB or more, largest first.
inline void PrintPrivateByMapping(pid_t pid) {
  std::vector<std::pair<long, std::string>> sorted;
  long total = 0, rest = 0;
  for (const auto& [name, kb] : PrivateByMapping(pid)) {
    total += kb;
    if (kb >= 100)
      sorted.emplace_back(kb, name);
    else
      rest += kb;
  }
  std::sort(sorted.rbegin(), sorted.rend());
  std::printf("  private memory by mapping (%.1f MB in all):\n", static_cast<double>(total) / 1024);
  for (const auto& [kb, name] : sorted) std::printf("    %7.1f MB  %s\n", static_cast<double>(kb) / 1024, name.c_str());
  std::printf("    %7.1f MB  the others\n", static_cast<double>(rest) / 1024);
}

// Counts by name, printed as "name xN, ..." largest first.
inline std::string CountsText(const std::map<std::string, int>& counts) {
  std::vector<std::pair<int, std::string>> sorted;
  for (const auto& [name, count] : counts) sorted.emplace_back(count, name);
  std::sort(sorted.rbegin(), sorted.rend());
  std::string text;
  for (const auto& [count, name] : sorted) text += (text.empty() ? "" : ", ") + name + " x" + std::to_string(count);
  return text;
}

// The threads by name and the open files by what they are (a file's name, "socket", "pipe", ...).
inline void PrintThreadsAndFiles(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::map<std::string, int> threads, files;
  if (DIR* dir = opendir((proc + "/task").c_str())) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      std::ifstream comm(proc + "/task/" + entry->d_name + "/comm");
      std::string name;
      std::getline(comm, name);
      ++threads[name];
    }
    closedir(dir);
  }
  if (DIR* dir = opendir((proc + "/fd").c_str())) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      char target[4096];
      const ssize_t n = readlink((proc + "/fd/" + entry->d_name).c_str(), target, sizeof target - 1);
      std::string name = n > 0 ? std::string(target, static_cast<size_t>(n)) : "?";
      const size_t bracket = name.find(":[");
      if (bracket != std::string::npos) name = name.substr(0, bracket);
      if (name.rfind("/", 0) == 0) name = name.substr(name.rfind('/') + 1);
      ++files[name];
    }
    closedir(dir);
  }
  std::printf("  threads: %s\n  open files: %s\n", CountsText(threads).c_str(), CountsText(files).c_str());
}

}  // namespace bench
