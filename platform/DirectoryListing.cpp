/*
 * Lists a folder and answers questions on single paths, all by stat with links followed.
 * IsGoneError separates what has vanished from what merely cannot be read.
 */
#include "platform/DirectoryListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace vxm {

namespace {

struct SDirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

bool ListDirectory(const std::string& folder, std::vector<SDirEntry>& entries, const EntryStat& readEntry) {
  std::unique_ptr<DIR, SDirCloser> dir(opendir(folder.c_str()));
  if (!dir) return false;
  const int fd = dirfd(dir.get());
  // readdir returns null both at the end and on failure; only errno, cleared beforehand, tells the
  // final return which it was.
  errno = 0;
  while (const dirent* entry = readdir(dir.get())) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    struct stat info {};
    // Reads relative to the open folder, so renaming the folder meanwhile does no harm.
    const int rc = readEntry ? readEntry(fd, entry->d_name, &info) : fstatat(fd, entry->d_name, &info, 0);
    SDirEntry item;
    item.name = entry->d_name;
    if (rc != 0) {
      const int error = errno;
      // Left set, this entry's error would look like a failed readdir at the end.
      errno = 0;
      if (IsGoneError(error)) continue;
      item.unreadable = true;
      item.error = error;
      entries.push_back(std::move(item));
      continue;
    }
    item.isFolder = S_ISDIR(info.st_mode);
    item.isFile = S_ISREG(info.st_mode);
    item.device = info.st_dev;
    item.inode = info.st_ino;
    entries.push_back(std::move(item));
  }
  return errno == 0;
}

bool FileIdentity(const std::string& path, dev_t& device, ino_t& inode) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return false;
  device = info.st_dev;
  inode = info.st_ino;
  return true;
}

EPathState PathState(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) return EPathState::kPresent;
  return IsGoneError(errno) ? EPathState::kGone : EPathState::kUnknown;
}

}  // namespace vxm
