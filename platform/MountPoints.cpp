/*
 * Tells whether a folder is a mount point, trying the cheap test first: stat compares it with its
 * parent, and only when that settles nothing is the mount table read. The table is needed for a
 * bind mount within one file system, where both have the same device number. It lists resolved
 * paths, so realpath has to run before the comparison.
 */
#include "platform/MountPoints.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "common/PathUtils.h"

namespace vxm {

namespace {

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

// A mountinfo field with its octal escapes ("\040" for a blank) undone.
std::string Unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && IsOctal(field[i + 1]) && IsOctal(field[i + 2]) &&
        IsOctal(field[i + 3])) {
      // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank.
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// The calling thread's mount table (a thread may have a mount namespace of its own).
bool ListedInMountInfo(const std::string& resolved) {
  std::ifstream mounts("/proc/thread-self/mountinfo");
  if (!mounts) mounts.open("/proc/self/mountinfo");
  std::string line;
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point;
    if (fields >> id >> parent >> device >> root >> point && Unescape(point) == resolved) return true;
  }
  return false;
}

}  // namespace

bool IsMountPoint(const std::string& path) {
  struct stat self {}, parent {};
  const std::string folder = WithoutTrailingSeparator(path);
  if (stat(folder.c_str(), &self) != 0 || !S_ISDIR(self.st_mode)) return false;
  // The root folder is its own parent, so an equal inode on the same device means "/".
  if (stat((folder + "/..").c_str(), &parent) == 0 && (self.st_dev != parent.st_dev || self.st_ino == parent.st_ino))
    return true;
  std::unique_ptr<char, decltype(&free)> resolved(realpath(folder.c_str(), nullptr), &free);
  return resolved && ListedInMountInfo(resolved.get());
}

}  // namespace vxm
