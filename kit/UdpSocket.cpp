#include "kit/UdpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "kit/SocketAddress.h"

namespace {

bool ToSockaddr(const std::string& address, uint16_t port, sockaddr_in& out) {
  out = sockaddr_in{};
  out.sin_family = AF_INET;
  out.sin_port = htons(port);
  if (address.empty()) {
    out.sin_addr.s_addr = htonl(INADDR_ANY);
    return true;
  }
  return inet_pton(AF_INET, address.c_str(), &out.sin_addr) == 1;
}

}  // namespace

CUdpSocket::~CUdpSocket() { Close(); }

CUdpSocket::CUdpSocket(CUdpSocket&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }

CUdpSocket& CUdpSocket::operator=(CUdpSocket&& other) noexcept {
  if (this != &other) {
    Close();
    m_fd = other.m_fd;
    other.m_fd = -1;
  }
  return *this;
}

void CUdpSocket::Close() {
  if (m_fd >= 0)
    ::close(m_fd);
  m_fd = -1;
}

int CUdpSocket::Open(const std::string& address, uint16_t port, bool reuse) {
  Close();
  sockaddr_in sa;
  if (!ToSockaddr(address, port, sa))
    return -EINVAL;
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0)
    return -errno;
  m_fd = fd;
  int on = 1;
  if (reuse)
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    int err = errno;
    Close();
    return -err;
  }
  return 0;
}

uint16_t CUdpSocket::LocalPort() const {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (m_fd < 0 || getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
    return 0;
  return ntohs(sa.sin_port);
}

int CUdpSocket::JoinGroup(const std::string& group, const std::string& if_address) {
  ip_mreq join{};
  if (inet_pton(AF_INET, group.c_str(), &join.imr_multiaddr) != 1 ||
      inet_pton(AF_INET, if_address.c_str(), &join.imr_interface) != 1)
    return -EINVAL;
  if (setsockopt(m_fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) != 0)
    return -errno;
  int off = 0;
  setsockopt(m_fd, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off);
  return 0;
}

int CUdpSocket::SetMulticastInterface(const std::string& if_address, int ttl, bool loop) {
  in_addr addr{};
  if (inet_pton(AF_INET, if_address.c_str(), &addr) != 1)
    return -EINVAL;
  if (setsockopt(m_fd, IPPROTO_IP, IP_MULTICAST_IF, &addr, sizeof addr) != 0)
    return -errno;
  setsockopt(m_fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
  int on = loop ? 1 : 0;
  setsockopt(m_fd, IPPROTO_IP, IP_MULTICAST_LOOP, &on, sizeof on);
  return 0;
}

int CUdpSocket::KeepOnlyStarting(const char (&prefix)[5]) {
  // A filter on a UDP socket sees the datagram from its 8-byte UDP header on;
  // a payload shorter than four bytes fails the load and is dropped too.
  constexpr unsigned kPayload = 8;
  const uint32_t word = static_cast<uint32_t>(static_cast<unsigned char>(prefix[0])) << 24 |
                        static_cast<uint32_t>(static_cast<unsigned char>(prefix[1])) << 16 |
                        static_cast<uint32_t>(static_cast<unsigned char>(prefix[2])) << 8 |
                        static_cast<uint32_t>(static_cast<unsigned char>(prefix[3]));
  sock_filter code[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kPayload),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, word, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, 0xffffffffu),
      BPF_STMT(BPF_RET | BPF_K, 0),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
  if (setsockopt(m_fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) != 0)
    return -errno;
  return 0;
}

int CUdpSocket::SendTo(const std::string& data, const std::string& address, uint16_t port) {
  sockaddr_in to;
  if (!ToSockaddr(address, port, to) || address.empty())
    return -EINVAL;
  ssize_t n = ::sendto(m_fd, data.data(), data.size(), MSG_NOSIGNAL,
                       reinterpret_cast<sockaddr*>(&to), sizeof to);
  return n < 0 ? -errno : static_cast<int>(n);
}

int CUdpSocket::Receive(std::string& data, size_t max, CUdpPeer& peer) {
  std::vector<char> buffer(max);
  sockaddr_in from{};
  iovec iov{buffer.data(), buffer.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
  msghdr msg{};
  msg.msg_name = &from;
  msg.msg_namelen = sizeof from;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  ssize_t n = ::recvmsg(m_fd, &msg, MSG_DONTWAIT);
  if (n < 0)
    return errno == EWOULDBLOCK ? -EAGAIN : -errno;
  data.assign(buffer.data(), static_cast<size_t>(n));
  peer = CUdpPeer{};
  const CSocketAddress sender = CSocketAddress::FromSockaddr(reinterpret_cast<const sockaddr*>(&from));
  peer.address = sender.Ip();
  peer.port = sender.Port();
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
      in_pktinfo info;
      memcpy(&info, CMSG_DATA(c), sizeof info);
      peer.if_index = static_cast<unsigned>(info.ipi_ifindex);
      peer.local_address = CSocketAddress::IpText(info.ipi_addr);
    }
  }
  return static_cast<int>(n);
}
