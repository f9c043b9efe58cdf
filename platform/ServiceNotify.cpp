/*
 * Sends and receives readiness datagrams over Unix sockets. The sender takes its address from
 * $NOTIFY_SOCKET and makes one attempt. The listener binds a path, and WaitReady polls it in short
 * slices, leaving it to ReadReady to check the sender before the text. Without a successful Open
 * first, WaitReady has nothing to wait for.
 */
#include "platform/ServiceNotify.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace vxm {

namespace {

// The socket address of `name`; false when it does not fit.
bool MakeAddress(const std::string& name, sockaddr_un& address, socklen_t& length) {
  address = {};
  address.sun_family = AF_UNIX;
  if (name.empty() || name.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, name.data(), name.size());
  if (name[0] == '@') address.sun_path[0] = '\0';
  // A path counts its terminator; an abstract name does not, since every byte within the length
  // belongs to the name. With sun_path at offset 2, "/run/a" gives 2 + 6 + 1 = 9 and "@ab" gives 2
  // + 3 + 0 = 5.
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + (name[0] == '@' ? 0 : 1));
  return true;
}

// True when the datagram waiting on `fd` says READY=1 and comes from our user.
bool ReadReady(int fd) {
  char buffer[512];
  iovec io{buffer, sizeof buffer - 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
  msghdr message{};
  message.msg_iov = &io;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  const ssize_t n = recvmsg(fd, &message, MSG_DONTWAIT);
  if (n <= 0) return false;
  // Open sets SO_PASSCRED, so the kernel attaches the sender's ids; a datagram without them is
  // refused.
  const cmsghdr* header = CMSG_FIRSTHDR(&message);
  if (!header || header->cmsg_type != SCM_CREDENTIALS) return false;
  ucred credentials{};
  std::memcpy(&credentials, CMSG_DATA(header), sizeof credentials);
  if (credentials.uid != getuid()) return false;
  const std::string_view text(buffer, static_cast<size_t>(n));
  for (size_t start = 0; start < text.size();) {
    // A line must match in full: "READY=1\nSTATUS=up" matches, "READY=10" does not. On a last line
    // without a break, end is npos and substr takes the rest.
    const size_t end = text.find('\n', start);
    if (text.substr(start, end - start) == "READY=1") return true;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return false;
}

}  // namespace

bool HasServiceManager() {
  const char* name = std::getenv("NOTIFY_SOCKET");
  return name && *name;
}

bool NotifyServiceManager(const std::string& state) {
  const char* name = std::getenv("NOTIFY_SOCKET");
  sockaddr_un address;
  socklen_t length = 0;
  if (!name || !MakeAddress(name, address, length)) return false;
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool sent = sendto(fd, state.data(), state.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&address),
                           length) == static_cast<ssize_t>(state.size());
  close(fd);
  return sent;
}

CServiceNotifyListener::~CServiceNotifyListener() {
  if (m_fd >= 0) close(m_fd);
  if (!m_path.empty()) unlink(m_path.c_str());
}

bool CServiceNotifyListener::Open(const std::string& path) {
  sockaddr_un address;
  socklen_t length = 0;
  if (m_fd >= 0 || !MakeAddress(path, address, length) || path[0] == '@') return false;
  m_fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (m_fd < 0) return false;
  const int on = 1;
  // A socket file left by an earlier run would make bind fail with EADDRINUSE.
  unlink(path.c_str());
  if (setsockopt(m_fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
      bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) != 0)
    return false;
  m_path = path;
  return true;
}

bool CServiceNotifyListener::WaitReady(std::chrono::milliseconds timeout, const std::function<bool()>& gone) {
  constexpr int kSliceMs = 50;
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (m_fd >= 0 && std::chrono::steady_clock::now() < end) {
    pollfd entry{m_fd, POLLIN, 0};
    // The socket comes before `gone`, so a READY=1 next in the queue counts even when the process
    // has ended since. The 50 ms slice bounds how long the poll can delay noticing that end.
    if (poll(&entry, 1, kSliceMs) > 0 && ReadReady(m_fd)) return true;
    if (gone && gone()) return false;
  }
  return false;
}

}  // namespace vxm
