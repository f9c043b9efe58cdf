#pragma once
// An IPv4 address and port, as dotted text and number.
#include <cstdint>
#include <string>

struct in_addr;
struct sockaddr;

class CSocketAddress {
public:
  CSocketAddress() = default;
  CSocketAddress(std::string ip, uint16_t port) : m_ip(std::move(ip)), m_port(port) {}
  // From a socket address of the kernel; empty for anything but AF_INET.
  static CSocketAddress FromSockaddr(const sockaddr* address);
  // "10.0.0.1" for a kernel IPv4 address.
  static std::string IpText(const in_addr& address);

  const std::string& Ip() const { return m_ip; }
  uint16_t Port() const { return m_port; }
  bool IsEmpty() const { return m_ip.empty(); }
  // "10.0.0.1:8080".
  std::string ToString() const;
  bool operator==(const CSocketAddress&) const = default;

private:
  std::string m_ip;
  uint16_t m_port = 0;
};
