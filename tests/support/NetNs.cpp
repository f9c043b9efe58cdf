#include "support/NetNs.h"

#include <net/if.h>

#include <cstdlib>
#include <cstring>

namespace vxmtest {

bool InTestNamespace() {
  const char* flag = std::getenv("VXM_TEST_NETNS");
  if (!flag || std::strcmp(flag, "1") != 0)
    return false;
  return if_nametoindex(kVethA) != 0 && if_nametoindex(kVethB) != 0;
}

}  // namespace vxmtest
