#pragma once
// The kernel's IPv4 neighbour table (/proc/net/arp): the hardware address of a
// host on a local link, as the client-identification code needs it.
#include <string>

namespace vxm {

constexpr const char* kNeighbourTablePath = "/proc/net/arp";

// The hardware address of `ip` (dotted decimal) from a completed entry of the
// table at `table`: lower-case hex pairs joined by ':' ("aa:bb:cc:00:11:22").
// "" when the address has no completed entry or the table cannot be read.
std::string LookupMacAddress(const std::string& ip, const std::string& table = kNeighbourTablePath);

}  // namespace vxm
