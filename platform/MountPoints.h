#pragma once
// Where file systems are mounted, as the walk needs to know it.
#include <string>

namespace vxm {

// True when a file system is mounted on the folder `path` (links followed):
// the calling thread's mountinfo lists it, or it is on another device than its parent.
bool IsMountPoint(const std::string& path);

}  // namespace vxm
