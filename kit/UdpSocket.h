#pragma once
// An IPv4 UDP socket (RAII) with the multicast options SSDP needs.
#include <cstdint>
#include <string>

// Where a datagram came from and on which local interface it arrived.
struct CUdpPeer {
  std::string address;        // sender, dotted text
  uint16_t port = 0;
  unsigned if_index = 0;      // arrival interface (IP_PKTINFO)
  std::string local_address;  // the datagram's destination address
};

class CUdpSocket {
public:
  CUdpSocket() = default;
  ~CUdpSocket();
  CUdpSocket(CUdpSocket&& other) noexcept;
  CUdpSocket& operator=(CUdpSocket&& other) noexcept;
  CUdpSocket(const CUdpSocket&) = delete;
  CUdpSocket& operator=(const CUdpSocket&) = delete;

  // Creates the socket and binds it to `address` ("" = any) and `port` (0 = free port).
  // `reuse` sets SO_REUSEADDR. Returns 0, or -errno.
  int Open(const std::string& address, uint16_t port, bool reuse);
  void Close();
  bool IsOpen() const { return m_fd >= 0; }
  int Fd() const { return m_fd; }
  uint16_t LocalPort() const;

  // Joins `group` on the interface holding `if_address` and delivers to this
  // socket only the groups it joined itself. Returns 0, or -errno.
  int JoinGroup(const std::string& group, const std::string& if_address);
  // Outgoing multicast through the interface holding `if_address`, with `ttl` and loop-back.
  int SetMulticastInterface(const std::string& if_address, int ttl, bool loop);
  // Drops in the kernel every datagram whose payload does not start with the
  // four bytes `prefix`, so that such datagrams never wake a reader. Returns 0, or -errno.
  int KeepOnlyStarting(const char (&prefix)[5]);

  // Returns bytes sent, or -errno.
  int SendTo(const std::string& data, const std::string& address, uint16_t port);
  // Non-blocking receive of one datagram of at most `max` bytes. Returns its size
  // (a longer datagram is cut), -EAGAIN when none is waiting, or -errno.
  int Receive(std::string& data, size_t max, CUdpPeer& peer);

private:
  int m_fd = -1;
};
