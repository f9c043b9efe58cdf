#include "kit/SocketAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>

CSocketAddress CSocketAddress::FromSockaddr(const sockaddr* address) {
  if (address == nullptr || address->sa_family != AF_INET) return {};
  const auto* in = reinterpret_cast<const sockaddr_in*>(address);
  std::string ip = IpText(in->sin_addr);
  if (ip.empty()) return {};
  return CSocketAddress(std::move(ip), ntohs(in->sin_port));
}

std::string CSocketAddress::IpText(const in_addr& address) {
  char text[INET_ADDRSTRLEN] = {};
  if (inet_ntop(AF_INET, &address, text, sizeof(text)) == nullptr) return {};
  return text;
}

std::string CSocketAddress::ToString() const {
  return m_ip + ":" + std::to_string(m_port);
}
