#pragma once
// Who holds a lock on a file, from the kernel's lock table (/proc/locks): the
// file is found by its device and inode, so it is never opened (closing a
// descriptor of a file would give up every record lock this process holds on
// it). Any thread.
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace vxm {

constexpr const char* kFileLocksPath = "/proc/locks";

// The process holding a write lock (a record lock or flock) that covers byte
// `offset` of the file at `path`; 0 when the table lists none, or the file or
// the table cannot be read. Waiters on a lock are not holders.
pid_t WriteLockHolder(const std::string& path, uint64_t offset, const std::string& table = kFileLocksPath);

// The base name of the program process `pid` runs ("" when it cannot be read).
std::string ProgramName(pid_t pid);

}  // namespace vxm
