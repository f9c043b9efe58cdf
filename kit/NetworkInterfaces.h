#pragma once
// IPv4 addresses of the machine's usable interfaces (getifaddrs).
#include <cstdint>
#include <string>
#include <vector>

// One IPv4 address of one interface.
struct CNetworkInterface {
  std::string name;     // "eth0"
  unsigned index = 0;   // if_nametoindex
  std::string address;  // dotted text
  std::string netmask;  // dotted text
  bool loopback = false;
};

class CNetworkInterfaces {
public:
  // Every IPv4 address of up, multicast-capable, non-loopback interfaces (no
  // point-to-point links, no 0.0.0.0), ordered by interface name then address.
  // When none qualifies and `loopback_fallback`, the loopback addresses instead.
  // Returns 0, or -1 when the interfaces cannot be listed.
  static int List(std::vector<CNetworkInterface>& out, bool loopback_fallback = true);
  // The addresses of List without loopback ones (possibly none); 0 or -1.
  static int GetIPAddresses(std::vector<std::string>& out);
  // The entry of List (with loopback fallback) holding `address`; false when none does.
  static bool FindByAddress(const std::string& address, CNetworkInterface& out);
  // The entry of `list` whose subnet holds `remote`; nullptr when none does.
  static const CNetworkInterface* FindFacing(const std::vector<CNetworkInterface>& list,
                                             const std::string& remote);

  // Dotted IPv4 text to a host-order number; false for anything else.
  static bool ParseAddress(const std::string& text, uint32_t& value);
  static std::string FormatAddress(uint32_t value);
  // True when `a` and `b` are in one subnet under `netmask` (all dotted text).
  static bool SameSubnet(const std::string& a, const std::string& b, const std::string& netmask);
};
