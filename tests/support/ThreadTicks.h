#pragma once
// CPU time of this process's threads by name, from /proc.
#include <string>

namespace vxmtest {
// User plus system clock ticks of every thread of this process named `name`; -1 when there is none.
long ThreadTicks(const std::string& name);
}  // namespace vxmtest
