#pragma once
// Lists one folder for a library walk. Symbolic links are followed (an entry
// is what it points to); a dangling link is left out.
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

namespace vxm {

struct SDirEntry {
  std::string name;
  bool isFolder = false;
  bool isFile = false;  // a regular file
  // There, but what it is cannot be read (`error` holds the errno): a dead or
  // stale network mount, a failing disk, a loop of links, no permission.
  bool unreadable = false;
  int error = 0;
  dev_t device = 0;     // of the target
  ino_t inode = 0;
};

// How a listing reads one entry: fstatat's contract (links followed; 0, or -1
// with errno set). Empty: fstatat itself. Tests stand in for failing mounts.
using EntryStat = std::function<int(int folderFd, const char* name, struct stat* info)>;

// Appends the entries of `folder` but "." and ".." in the order the file
// system gives them. An entry that went between the listing and its read
// (ENOENT, ENOTDIR) is left out; one that cannot be read for any other reason
// is kept as unreadable. False (errno kept) when the folder cannot be opened
// or read to its end.
bool ListDirectory(const std::string& folder, std::vector<SDirEntry>& entries, const EntryStat& readEntry = {});
// The device and inode of `path` (links followed); false when it cannot be read.
bool FileIdentity(const std::string& path, dev_t& device, ino_t& inode);

// What the file system says of `path` (links followed): there, gone (ENOENT or
// ENOTDIR: nothing is there), or unknown (any other error, errno kept: a
// failing disk, a dropped network share, no permission).
enum class EPathState { kPresent, kGone, kUnknown };
EPathState PathState(const std::string& path);
// Whether an errno of a failed stat means that nothing is there.
inline bool IsGoneError(int error) { return error == ENOENT || error == ENOTDIR; }

}  // namespace vxm
