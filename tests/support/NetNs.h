#pragma once
// Network tests run only inside the private namespace made by scripts/netns-run.sh.
#include <gtest/gtest.h>

namespace vxmtest {
// True inside the test namespace with its veth pair (vxm0 10.254.1.1, vxm1 10.254.1.2).
bool InTestNamespace();
constexpr const char* kVethA = "vxm0";
constexpr const char* kVethB = "vxm1";
constexpr const char* kAddrA = "10.254.1.1";
constexpr const char* kAddrB = "10.254.1.2";
// Twenty more client addresses in the subnet, on loopback: 10.254.1.100 to .119,
// and four after them (twenty-four in all).
constexpr const char* kClientAddresses = "10.254.1.100-119";
constexpr const char* kMoreClientAddresses = "10.254.1.100-123";
}  // namespace vxmtest

// Skips the test unless it runs in the test namespace; never falls back to host interfaces.
#define VXM_REQUIRE_NETNS()                                                               \
  do {                                                                                    \
    if (!vxmtest::InTestNamespace())                                                      \
      GTEST_SKIP() << "needs the private test network namespace (run scripts/test.sh)";   \
  } while (0)
