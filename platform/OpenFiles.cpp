/*
 * Walks a process's /proc fd links and compares each link's target with a prefix, stopping at the
 * first match.
 */
#include "platform/OpenFiles.h"

#include <dirent.h>
#include <unistd.h>

#include <memory>

namespace vxm {

bool HoldsFileStartingWith(pid_t pid, const std::string& pathPrefix) {
  if (pid <= 0 || pathPrefix.empty()) return false;
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd/";
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(folder.c_str()), closedir);
  if (!listing) return false;
  std::string target(4096, '\0');
  while (const dirent* entry = readdir(listing.get())) {
    if (entry->d_name[0] == '.') continue;
    const ssize_t size = readlink((folder + entry->d_name).c_str(), target.data(), target.size());
    // readlink adds no terminator and the buffer is reused, so bytes of an earlier, longer target
    // may still match; the size check rejects those.
    if (size > 0 && target.compare(0, pathPrefix.size(), pathPrefix) == 0 &&
        static_cast<size_t>(size) >= pathPrefix.size())
      return true;
  }
  return false;
}

}  // namespace vxm
