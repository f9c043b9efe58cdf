#pragma once
// Whether a process of this user has a file open whose path begins with a
// given text (its /proc/PID/fd links). Any thread.
#include <sys/types.h>

#include <string>

namespace vxm {

// False when the process is gone, is another user's or holds no such file.
bool HoldsFileStartingWith(pid_t pid, const std::string& pathPrefix);

}  // namespace vxm
