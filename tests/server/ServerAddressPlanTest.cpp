// What the devices become when the addresses change: staying addresses keep
// their ports, new ones fill the lowest free ports from the configured one,
// a moved address keeps its port on its new interface.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/ServerAddressPlan.h"

namespace {

// The second and last fields are the same in every entry, so two entries can differ only by name,
// address or netmask.
CNetworkInterface Entry(const char* name, const char* address, const char* netmask = "255.255.255.0") {
  return CNetworkInterface{name, 0, address, netmask, false};
}

// "address:port" of each added device, then "-address" of each removed one.
std::string Changes(const CServerAddressPlan& plan, const std::vector<CServerAddressPlan::SHosted>& hosted) {
  // Each item ends with a space, so the expected strings need their trailing space; a plan without
  // changes gives an empty string.
  std::string text;
  for (const auto& add : plan.add) text += add.entry.address + ":" + std::to_string(add.port) + " ";
  // The plan names removed devices by index, so `hosted` must be the very list it was made from,
  // in the same order.
  for (const size_t i : plan.remove) text += "-" + hosted[i].entry.address + " ";
  return text;
}

TEST(ServerAddressPlanTest, StayingAddressesKeepTheirPortsAndNewOnesFillTheLowestFree) {
  const CNetworkInterface eth = Entry("eth0", "192.168.1.10"), wifi = Entry("wlan0", "10.0.0.5"),
                          vpn = Entry("tun0", "172.16.0.2"), dock = Entry("eth1", "192.168.2.7");
  const struct {
    const char* name;
    std::vector<CServerAddressPlan::SHosted> hosted;
    // New addresses take ports in this order.
    std::vector<CNetworkInterface> listed;
    // With 53180 here and 53181 held by wlan0, tun0 gets 53180 and eth1 skips to 53182; once 65535
    // is held, the new device is expected with port 0.
    int firstPort;
    std::string changes;
  } kCases[] = {
      {"nothing changed", {{eth, 53180}, {wifi, 53181}}, {eth, wifi}, 53180, ""},
      {"a new address takes the next port", {{eth, 53180}}, {dock, eth}, 53180, "192.168.2.7:53181 "},
      {"the first address went: its port is the lowest free",
       {{eth, 53180}, {wifi, 53181}},
       {vpn, wifi},
       53180,
       "172.16.0.2:53180 -192.168.1.10 "},
      {"two new ones in listed order", {{wifi, 53181}}, {vpn, dock, wifi}, 53180, "172.16.0.2:53180 192.168.2.7:53182 "},
      {"moved to another interface: the same port",
       {{eth, 53180}, {wifi, 53181}},
       {eth, Entry("br0", "10.0.0.5")},
       53180,
       "10.0.0.5:53181 -10.0.0.5 "},
      {"a new netmask: the same port", {{eth, 53180}}, {Entry("eth0", "192.168.1.10", "255.255.0.0")}, 53180,
       "192.168.1.10:53180 -192.168.1.10 "},
      {"one address on two interfaces: one device", {}, {eth, Entry("eth9", "192.168.1.10")}, 53180,
       "192.168.1.10:53180 "},
      {"every address gone", {{eth, 53180}, {wifi, 53181}}, {}, 53180, "-192.168.1.10 -10.0.0.5 "},
      {"no port left", {{eth, 65535}}, {eth, wifi}, 65535, "10.0.0.5:0 "},
  };
  for (const auto& c : kCases) {
    // All cases share one expectation, so only this trace tells which one failed.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Changes(CServerAddressPlan::Make(c.hosted, c.listed, c.firstPort), c.hosted), c.changes);
  }
}

}  // namespace
