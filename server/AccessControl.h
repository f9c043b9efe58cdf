#pragma once
// Who may use the media server: the request must name this server in its Host
// header (or name nothing), the client must sit in the subnet of the local
// interface its request arrived on (the socket's real local address and that
// interface's netmask), its Devices row must allow access, may bind it to one
// server address, and may block it for a daily time window.
#include <cstdint>
#include <string>
#include <vector>

#include "common/TimeUtils.h"
#include "kit/NetworkInterfaces.h"

class CDBDevice;

class CAccessControl {
public:
  enum EVerdict { kAllowed, kWrongSubnet, kRefused, kOtherAddress, kBlocked };

  // "a.b.c.d" as ((a*256+b)*256+c)*256+d; 0 unless the text is four numbers 0..255.
  static uint32_t AddressToNumber(const std::string& text);
  // True when `local` lies in `remote`'s subnet under `netmask`. A netmask or
  // an address that cannot be read fails the test.
  static bool InSubnet(const std::string& local, const std::string& remote, const std::string& netmask);
  // The subnet test against the interface that holds `local`; false when no
  // interface holds it.
  static bool InSubnet(const std::vector<CNetworkInterface>& interfaces, const std::string& local,
                       const std::string& remote);
  // True when a Host header names this server: empty (absent), or one of
  // `addresses` or `names` (case ignored, a final dot allowed), with no port
  // or `port`. Anything else (another name, another port, an IPv6 literal, a
  // malformed value) is not this server: a page whose name was made to point
  // here must not read the library.
  static bool IsOwnHost(const std::string& host, const std::vector<std::string>& addresses, uint16_t port,
                        const std::vector<std::string>& names);
  // The names this machine answers to, lower case: `hostname` (from
  // gethostname), its first label, and that label with ".local" and with each
  // "search" or "domain" suffix of `resolvConf` (the resolver's file).
  static std::vector<std::string> OwnNames(const std::string& hostname, const std::string& resolvConf);
  // OwnNames of this machine.
  static std::vector<std::string> MachineNames();
  // The device rules for a request that arrived on `local` at `now`.
  static EVerdict Judge(const CDBDevice& device, const std::string& local, const vxm::COleDateTime& now);
};
