// Interface listing inside the test namespace, and the subnet helpers.
#include <gtest/gtest.h>

#include "kit/NetworkInterfaces.h"
#include "support/NetNs.h"

TEST(NetworkInterfaces, ListsTheVethAddressesInNameOrderWithoutLoopback) {
  VXM_REQUIRE_NETNS();
  std::vector<CNetworkInterface> list;
  ASSERT_EQ(CNetworkInterfaces::List(list), 0);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, vxmtest::kVethA);
  EXPECT_EQ(list[0].address, vxmtest::kAddrA);
  EXPECT_EQ(list[0].netmask, "255.255.255.0");
  EXPECT_EQ(list[1].name, vxmtest::kVethB);
  EXPECT_EQ(list[1].address, vxmtest::kAddrB);
  EXPECT_FALSE(list[0].loopback);
  EXPECT_GT(list[0].index, 0u);

  std::vector<std::string> addresses;
  ASSERT_EQ(CNetworkInterfaces::GetIPAddresses(addresses), 0);
  EXPECT_EQ(addresses, (std::vector<std::string>{vxmtest::kAddrA, vxmtest::kAddrB}));

  CNetworkInterface found;
  EXPECT_TRUE(CNetworkInterfaces::FindByAddress(vxmtest::kAddrB, found));
  EXPECT_EQ(found.name, vxmtest::kVethB);
  EXPECT_FALSE(CNetworkInterfaces::FindByAddress("10.254.9.9", found));
}

TEST(NetworkInterfaces, SubnetHelpers) {
  struct Case {
    const char *a, *b, *mask;
    bool same;
  } cases[] = {
      {"192.168.1.10", "192.168.1.77", "255.255.255.0", true},
      {"192.168.1.10", "192.168.2.5", "255.255.255.0", false},
      {"10.1.2.3", "10.200.0.1", "255.0.0.0", true},
      {"10.1.2.3", "10.1.2.3", "255.255.255.255", true},
      {"host.local", "10.1.2.3", "255.0.0.0", false},
      {"10.1.2.3", "10.1.2.4", "garbage", false},
      {"1.2.3", "1.2.3.0", "255.255.255.0", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CNetworkInterfaces::SameSubnet(c.a, c.b, c.mask), c.same) << c.a << " " << c.b << " " << c.mask;

  std::vector<CNetworkInterface> list{{"a", 1, "10.0.0.1", "255.255.255.0", false},
                                      {"b", 2, "192.168.5.1", "255.255.0.0", false}};
  ASSERT_NE(CNetworkInterfaces::FindFacing(list, "192.168.9.9"), nullptr);
  EXPECT_EQ(CNetworkInterfaces::FindFacing(list, "192.168.9.9")->name, "b");
  EXPECT_EQ(CNetworkInterfaces::FindFacing(list, "172.16.0.1"), nullptr);
  uint32_t value = 0;
  ASSERT_TRUE(CNetworkInterfaces::ParseAddress("1.2.3.4", value));
  EXPECT_EQ(value, 0x01020304u);
  EXPECT_EQ(CNetworkInterfaces::FormatAddress(value), "1.2.3.4");
}
