#include "kit/SocketAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>

CSocketAddress CSocketAddress::FromSockaddr(const sockaddr* address) {
  if (address == nullptr || address->sa_family != AF_INET) return {};
  const auto* in = reinterpret_cast<const sockaddr_in*>(address);
  char text[INET_ADDRSTRLEN] = {};
  if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text)) == nullptr) return {};
  return CSocketAddress(text, ntohs(in->sin_port));
}

std::string CSocketAddress::ToString() const {
  return m_ip + ":" + std::to_string(m_port);
}
