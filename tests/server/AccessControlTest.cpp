#include "server/AccessControl.h"

#include <gtest/gtest.h>

#include "core/db/DBDevice.h"

namespace {

TEST(AccessControl, SubnetTest) {
  struct SCase {
    const char *local, *remote, *netmask;
    bool pass;
  };
  const SCase cases[] = {
      {"192.168.1.10", "192.168.1.77", "255.255.255.0", true},
      {"192.168.1.10", "192.168.2.5", "255.255.255.0", false},
      {"192.168.1.10", "192.168.2.5", "255.255.0.0", true},
      {"my-host", "192.168.1.77", "255.255.255.0", false},
      {"192.168.1.10", "192.168.1.77", "not-a-mask", false},  // an unreadable netmask refuses
      {"192.168.1.10", "192.168.1.77", "", false},
      {"192.168.1.10", "::1", "255.255.255.0", false},
  };
  for (const SCase& c : cases)
    EXPECT_EQ(CAccessControl::InSubnet(c.local, c.remote, c.netmask), c.pass) << c.local << " " << c.remote;
  EXPECT_EQ(CAccessControl::AddressToNumber("1.2.3.4"), 0x01020304u);
  EXPECT_EQ(CAccessControl::AddressToNumber("1.2.3"), 0u);
}

TEST(AccessControl, InterfaceOfTheLocalAddressDecides) {
  const std::vector<CNetworkInterface> interfaces = {{"eth0", 2, "192.168.1.10", "255.255.255.0", false},
                                                     {"eth1", 3, "10.0.0.1", "255.0.0.0", false}};
  EXPECT_TRUE(CAccessControl::InSubnet(interfaces, "192.168.1.10", "192.168.1.77"));
  EXPECT_FALSE(CAccessControl::InSubnet(interfaces, "192.168.1.10", "10.1.1.1"));
  EXPECT_FALSE(CAccessControl::InSubnet(interfaces, "172.16.0.1", "172.16.0.2"));  // no such interface
}

TEST(AccessControl, DeviceRules) {
  const vxm::COleDateTime noon{2026, 1, 5, 12, 0, 0, true};
  CDBDevice device;
  EXPECT_EQ(CAccessControl::Judge(device, "10.0.0.1", noon), CAccessControl::kAllowed);
  device.DeviceAccessIP = "10.0.0.2";
  EXPECT_EQ(CAccessControl::Judge(device, "10.0.0.1", noon), CAccessControl::kOtherAddress);
  EXPECT_EQ(CAccessControl::Judge(device, "10.0.0.2", noon), CAccessControl::kAllowed);
  device.BlockEnabled = true;
  device.BlockStart = 0.25;  // 06:00
  device.BlockEnd = 0.75;    // 18:00
  EXPECT_EQ(CAccessControl::Judge(device, "10.0.0.2", noon), CAccessControl::kBlocked);
  device.DeviceAccess = false;
  EXPECT_EQ(CAccessControl::Judge(device, "10.0.0.2", noon), CAccessControl::kRefused);
}

}  // namespace
