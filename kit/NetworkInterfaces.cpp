#include "kit/NetworkInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <memory>
#include <tuple>

#include "kit/SocketAddress.h"

namespace {

struct CIfAddrsFree {
  void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

bool IsUsable(const ifaddrs* i) {
  if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET)
    return false;
  const unsigned flags = i->ifa_flags;
  if (!(flags & IFF_UP) || (flags & IFF_POINTOPOINT))
    return false;
  return CSocketAddress::FromSockaddr(i->ifa_addr).Ip() != "0.0.0.0";
}

}  // namespace

int CNetworkInterfaces::List(std::vector<CNetworkInterface>& out, bool loopback_fallback) {
  out.clear();
  ifaddrs* raw = nullptr;
  if (getifaddrs(&raw) != 0)
    return -1;
  std::unique_ptr<ifaddrs, CIfAddrsFree> list(raw);
  std::vector<CNetworkInterface> loopbacks;
  for (const ifaddrs* i = list.get(); i; i = i->ifa_next) {
    if (!IsUsable(i))
      continue;
    CNetworkInterface entry;
    entry.name = i->ifa_name;
    entry.index = if_nametoindex(i->ifa_name);
    entry.address = CSocketAddress::FromSockaddr(i->ifa_addr).Ip();
    entry.netmask = CSocketAddress::FromSockaddr(i->ifa_netmask).Ip();
    entry.loopback = (i->ifa_flags & IFF_LOOPBACK) != 0;
    if (entry.loopback)
      loopbacks.push_back(std::move(entry));
    else if (i->ifa_flags & IFF_MULTICAST)
      out.push_back(std::move(entry));
  }
  if (out.empty() && loopback_fallback)
    out = std::move(loopbacks);
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    uint32_t na = 0, nb = 0;
    ParseAddress(a.address, na);
    ParseAddress(b.address, nb);
    return std::tie(a.name, na) < std::tie(b.name, nb);
  });
  return 0;
}

int CNetworkInterfaces::GetIPAddresses(std::vector<std::string>& out) {
  out.clear();
  std::vector<CNetworkInterface> list;
  if (List(list, false) != 0)
    return -1;
  for (const auto& entry : list) out.push_back(entry.address);
  return 0;
}

bool CNetworkInterfaces::FindByAddress(const std::string& address, CNetworkInterface& out) {
  std::vector<CNetworkInterface> list;
  if (List(list, true) != 0)
    return false;
  for (const auto& entry : list) {
    if (entry.address == address) {
      out = entry;
      return true;
    }
  }
  return false;
}

const CNetworkInterface* CNetworkInterfaces::FindFacing(const std::vector<CNetworkInterface>& list,
                                                        const std::string& remote) {
  for (const auto& entry : list) {
    if (SameSubnet(entry.address, remote, entry.netmask))
      return &entry;
  }
  return nullptr;
}

bool CNetworkInterfaces::ParseAddress(const std::string& text, uint32_t& value) {
  in_addr addr{};
  if (inet_pton(AF_INET, text.c_str(), &addr) != 1)
    return false;
  value = ntohl(addr.s_addr);
  return true;
}

std::string CNetworkInterfaces::FormatAddress(uint32_t value) {
  in_addr addr{};
  addr.s_addr = htonl(value);
  return CSocketAddress::IpText(addr);
}

bool CNetworkInterfaces::SameSubnet(const std::string& a, const std::string& b,
                                    const std::string& netmask) {
  uint32_t na = 0, nb = 0, mask = 0;
  if (!ParseAddress(a, na) || !ParseAddress(b, nb) || !ParseAddress(netmask, mask))
    return false;
  return (na & mask) == (nb & mask);
}
