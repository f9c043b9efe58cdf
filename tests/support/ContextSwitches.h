#pragma once
// How often threads were switched out (voluntary and not), from /proc: a
// thread that sleeps until it has work to do adds none.
#include <sys/types.h>

#include <string>

namespace vxmtest {
// Of every thread of this process whose name starts with `prefix`; -1 when there is none.
long ThreadSwitches(const std::string& prefix);
// Of every thread of process `pid` (threads that ended are not counted); -1 when it is gone.
long ProcessSwitches(pid_t pid);
}  // namespace vxmtest
