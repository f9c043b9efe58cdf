#include "kit/UpnpType.h"

#include "common/StringUtils.h"

bool CUpnpType::Accepts(const std::string& offered, const std::string& wanted) {
  const size_t a = offered.rfind(':'), b = wanted.rfind(':');
  if (a == std::string::npos || b == std::string::npos || offered.compare(0, a, wanted, 0, b) != 0)
    return false;
  int have = 0, want = 0;
  return vxm::ParseInt(offered.substr(a + 1), have) && vxm::ParseInt(wanted.substr(b + 1), want) &&
         want >= 1 && want <= have;
}
