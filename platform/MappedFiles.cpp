/*
 * Walks the process's own mapping table and acts on the lines backed by a file: MappedFiles
 * collects their paths, PageOutFiles asks the kernel to reclaim their pages. Both go through
 * ForEachMapping, which skips a line to which ParseMapping gave no path. A file mapped in several
 * pieces has several lines, so the set folds its repeats while the byte count adds up each piece.
 */
#include "platform/MappedFiles.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <sstream>

#ifndef MADV_PAGEOUT
#define MADV_PAGEOUT 21
#endif

namespace vxm {

namespace {

struct SMapping {
  uintptr_t start = 0, end = 0;
  std::string path;  // empty for anonymous memory
};

// One line of /proc/self/maps: "start-end perms offset dev inode [path]".
bool ParseMapping(const std::string& line, SMapping& mapping) {
  std::istringstream in(line);
  std::string range, perms, offset, device;
  unsigned long long inode = 0;
  if (!(in >> range >> perms >> offset >> device >> inode)) return false;
  const size_t dash = range.find('-');
  if (dash == std::string::npos) return false;
  // The bounds are hexadecimal and the end is exclusive: "1000-3000" is 0x2000 = 8192 bytes.
  mapping.start = std::stoull(range.substr(0, dash), nullptr, 16);
  mapping.end = std::stoull(range.substr(dash + 1), nullptr, 16);
  std::getline(in >> std::ws, mapping.path);
  // Drops names such as "[heap]", which stand for no file.
  if (inode == 0 || mapping.path.empty() || mapping.path[0] != '/') mapping.path.clear();
  return true;
}

template <class Visit>
void ForEachMapping(Visit visit) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  SMapping mapping;
  while (std::getline(maps, line))
    if (ParseMapping(line, mapping) && !mapping.path.empty()) visit(mapping);
}

}  // namespace

std::set<std::string> MappedFiles() {
  std::set<std::string> files;
  ForEachMapping([&files](const SMapping& mapping) { files.insert(mapping.path); });
  return files;
}

long long PageOutFiles(const std::set<std::string>& paths) {
  long long bytes = 0;
  bool refused = false;  // a kernel before 5.4 refuses every mapping; one locked in memory only itself
  ForEachMapping([&](const SMapping& mapping) {
    if (paths.count(mapping.path) == 0) return;
    void* start = reinterpret_cast<void*>(mapping.start);
    if (madvise(start, mapping.end - mapping.start, MADV_PAGEOUT) == 0)
      bytes += static_cast<long long>(mapping.end - mapping.start);
    else
      refused = refused || errno == EINVAL;
  });
  // With no mapping of `paths` nothing was refused, so the result is 0, not -1.
  return refused && bytes == 0 ? -1 : bytes;
}

}  // namespace vxm
