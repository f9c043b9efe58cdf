#pragma once
// Lists one folder for a library walk. Symbolic links are followed (an entry
// is what it points to); a dangling link is left out.
#include <sys/types.h>

#include <string>
#include <vector>

namespace vxm {

struct SDirEntry {
  std::string name;
  bool isFolder = false;
  bool isFile = false;  // a regular file
  dev_t device = 0;     // of the target
  ino_t inode = 0;
};

// Appends the entries of `folder` but "." and ".." in the order the file
// system gives them. False (errno kept) when the folder cannot be opened or
// read to its end.
bool ListDirectory(const std::string& folder, std::vector<SDirEntry>& entries);
// The device and inode of `path` (links followed); false when it cannot be read.
bool FileIdentity(const std::string& path, dev_t& device, ino_t& inode);

// What the file system says of `path` (links followed): there, gone (ENOENT or
// ENOTDIR: nothing is there), or unknown (any other error, errno kept: a
// failing disk, a dropped network share, no permission).
enum class EPathState { kPresent, kGone, kUnknown };
EPathState PathState(const std::string& path);

}  // namespace vxm
