// Reading hardware addresses from a neighbour table in the kernel's format.
#include <gtest/gtest.h>

#include "platform/NeighbourTable.h"
#include "support/TestEnv.h"

namespace {

class NeighbourTableTest : public CTestEnv {};

TEST_F(NeighbourTableTest, CompletedEntriesOnly) {
  const std::string path = Root() + "arp";
  ASSERT_TRUE(vxmtest::WriteFile(path,
                                 "IP address       HW type     Flags       HW address            Mask     Device\n"
                                 "10.0.0.2         0x1         0x2         AA:BB:CC:DD:EE:0F     *        eth0\n"
                                 "10.0.0.3         0x1         0x0         00:00:00:00:00:00     *        eth0\n"
                                 "10.0.0.4         0x1         0x6         11:22:33:44:55:66     *        eth0\n"
                                 "10.0.0.5         0x1         0x2         not-an-address        *        eth0\n"
                                 "10.0.0.20        0x1         0x2         77:88:99:aa:bb:cc     *        eth0\n"));
  EXPECT_EQ(vxm::LookupMacAddress("10.0.0.2", path), "aa:bb:cc:dd:ee:0f");
  EXPECT_EQ(vxm::LookupMacAddress("10.0.0.3", path), "");  // incomplete
  EXPECT_EQ(vxm::LookupMacAddress("10.0.0.4", path), "11:22:33:44:55:66");
  EXPECT_EQ(vxm::LookupMacAddress("10.0.0.5", path), "");
  EXPECT_EQ(vxm::LookupMacAddress("10.0.0.", path), "");   // whole addresses only
  EXPECT_EQ(vxm::LookupMacAddress("10.0.0.9", path), "");
  EXPECT_EQ(vxm::LookupMacAddress("10.0.0.2", Root() + "missing"), "");
}

TEST_F(NeighbourTableTest, KernelTableReads) {
  // The real table may be empty here; reading it must simply not fail.
  EXPECT_EQ(vxm::LookupMacAddress("203.0.113.1"), "");
}

}  // namespace
