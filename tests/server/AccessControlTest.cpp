/*
 * Pins the rules that decide whether a request is accepted: a remote address in the subnet of a
 * local one, a device's own settings at a given time, and a Host header that names this machine.
 * Addresses, times and names are all passed in as arguments, so the cases need neither a network
 * nor the real clock.
 */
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
  // The first part becomes the highest byte; an address with only three parts gives 0.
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

// The settings pile up on one device, so the order of the steps matters.
TEST(AccessControl, DeviceRules) {
  const vxm::COleDateTime noon{2026, 1, 5, 12, 0, 0, true};
  CDBDevice device;
  EXPECT_EQ(CAccessControl::Judge(device, "10.0.0.1", noon), CAccessControl::kAllowed);
  device.DeviceAccessIP = "10.0.0.2";
  EXPECT_EQ(CAccessControl::Judge(device, "10.0.0.1", noon), CAccessControl::kOtherAddress);
  EXPECT_EQ(CAccessControl::Judge(device, "10.0.0.2", noon), CAccessControl::kAllowed);
  device.BlockEnabled = true;
  // Block times are fractions of a day: noon is 0.5 and falls between 0.25 and 0.75.
  device.BlockStart = 0.25;  // 06:00
  device.BlockEnd = 0.75;    // 18:00
  EXPECT_EQ(CAccessControl::Judge(device, "10.0.0.2", noon), CAccessControl::kBlocked);
  // The block still applies at noon, yet the result is kRefused: denied access is reported ahead
  // of it.
  device.DeviceAccess = false;
  EXPECT_EQ(CAccessControl::Judge(device, "10.0.0.2", noon), CAccessControl::kRefused);
}

TEST(AccessControl, HostHeaderMustNameThisServer) {
  const std::vector<std::string> addresses = {"10.254.1.1"};
  // Each suffix on the search line gives one more name, here mediabox.lan and mediabox.home.arpa.
  const std::vector<std::string> names = CAccessControl::OwnNames("mediabox", "nameserver 10.254.1.254\nsearch lan home.arpa.\n");
  const struct {
    const char* host;
    bool own;
  } cases[] = {
      {"", true},                    // none (HTTP/1.0)
      {"10.254.1.1", true},          // the address, with or without our port
      {"10.254.1.1:53180", true},
      {"10.254.1.1:", true},
      {"mediabox", true},            // the machine's names
      {"MEDIABOX.local", true},
      {"mediabox.lan.", true},
      {"mediabox.home.arpa:53180", true},
      {"attacker.example:53180", false},  // a name that was made to point here
      {"mediabox.attacker.example", false},
      {"10.254.1.2", false},         // another address
      {"10.254.1.1:80", false},      // another port
      {"10.254.1.1:-1", false},
      {"10.254.1.1:053180", false},
      {"[::1]:53180", false},        // IPv6 literals
      {"[fe80::1]", false},
      {"10.254.1.1 x", false},
      {"user@10.254.1.1", false},
  };
  // The port is optional, but one that is given must match as written: 053180 is refused although
  // its number is 53180.
  for (const auto& c : cases)
    EXPECT_EQ(CAccessControl::IsOwnHost(c.host, addresses, 53180, names), c.own) << c.host;
}

TEST(AccessControl, MachineNamesFromHostNameAndResolverSuffixes) {
  // Names come out in lower case and without repeats: the full name, its first label, then that
  // label with local and each suffix. The fritz.box suffix would only repeat the full name.
  EXPECT_EQ(CAccessControl::OwnNames("Box.fritz.box", "domain fritz.box\n# search ignored\nsearch lan\n"),
            (std::vector<std::string>{"box.fritz.box", "box", "box.local", "box.lan"}));
  // Without a host name, a suffix alone makes no name.
  EXPECT_TRUE(CAccessControl::OwnNames("", "search lan\n").empty());
}

}  // namespace
