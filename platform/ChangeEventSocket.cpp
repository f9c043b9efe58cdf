/*
 * Receives and sends one-byte change events over UNIX datagram sockets. Bind takes a file lock
 * first and only then replaces the socket file, so two live receivers cannot take the path from
 * each other. Wait polls the socket along with a caller's wake descriptor and lets Drain merge the
 * queued events into a bit mask. Send is static and opens a socket per call, so it shares no state
 * with a receiver. Close undoes Bind and gives up the lock last.
 */
#include "platform/ChangeEventSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Folders.h"

namespace {

constexpr const char* kSocketName = "VexmiraMediaEvents_";
constexpr int kSendTimeoutMicros = 200000;

bool MakeAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  // A path that fills sun_path is refused to keep room for the closing NUL: with the 108 bytes of
  // Linux, 107 characters pass and 108 do not.
  if (path.empty() || path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  return true;
}

std::string SystemError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The sender's uid from the datagram's credentials; -1 when it carries none.
int64_t SenderUid(msghdr& message) {
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_CREDENTIALS) continue;
    ucred credentials{};
    std::memcpy(&credentials, CMSG_DATA(c), sizeof(credentials));
    return credentials.uid;
  }
  return -1;
}

}  // namespace

CChangeEventSocket::~CChangeEventSocket() { Close(); }

std::string CChangeEventSocket::SocketPath(int side) {
  const std::string folder = vxm::RuntimeFolder();
  return folder.empty() ? std::string() : folder + kSocketName + std::to_string(side);
}

bool CChangeEventSocket::Bind(const std::string& path, std::string& error) {
  Close();
  sockaddr_un address{};
  if (!MakeAddress(path, address)) {
    error = "Invalid socket path: " + path;
    return false;
  }
  if (!Lock(path + ".lock", error)) {
    // Lock leaves `error` empty when the lock is merely taken; a failed system call has already
    // set its own text.
    if (error.empty()) error = "Another process receives the change events of " + path;
    Close();
    return false;
  }
  unlink(path.c_str());  // the lock is ours: what is there was left by a dead receiver
  m_fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  const int on = 1;
  // Credentials are switched on before the bind makes the socket reachable, because Drain drops
  // datagrams that carry none.
  if (m_fd < 0 || setsockopt(m_fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof(on)) != 0 ||
      bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || chmod(path.c_str(), 0600) != 0) {
    error = SystemError("Cannot bind change events");
    Close();
    return false;
  }
  m_path = path;
  return true;
}

bool CChangeEventSocket::Lock(const std::string& lockPath, std::string& error) {
  // A receiver that stops removes its lock file while it holds the lock: a
  // lock taken on a file no longer at the path is let go and taken anew.
  for (int attempt = 0; attempt < 8; ++attempt) {
    m_lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_lockFd < 0) {
      error = SystemError("Cannot open lock file");
      return false;
    }
    // The descriptor stays open on failure and Bind's Close releases it. m_lockPath is still empty
    // then, so the holder's lock file is not removed.
    if (flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK) error = SystemError("Cannot lock change events");
      return false;
    }
    // Example: we open inode 50, its holder unlinks it and exits, and another process creates
    // inode 51 at the path. Our lock on 50 succeeds but guards nothing, so device and inode must
    // match.
    struct stat held {}, named {};
    if (fstat(m_lockFd, &held) == 0 && stat(lockPath.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      m_lockPath = lockPath;
      return true;
    }
    close(m_lockFd);
    m_lockFd = -1;
  }
  error = "Cannot lock change events: the lock file keeps changing";
  return false;
}

int CChangeEventSocket::Wait(int wakeFd, int timeoutMs) {
  pollfd fds[2] = {{m_fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
  const int count = poll(fds, wakeFd >= 0 ? 2 : 1, timeoutMs);
  if (count < 0) return errno == EINTR ? 0 : -1;
  // A readable wakeFd alone also gives 0; its data is left for the caller to read.
  if (count == 0 || !(fds[0].revents & POLLIN)) return 0;
  return static_cast<int>(Drain());
}

uint32_t CChangeEventSocket::Drain() {
  const int64_t ownUid = getuid();
  uint32_t mask = 0;
  for (int i = 0; i < 4096; ++i) {  // bounded per wake; the rest waits for the next
    unsigned char index = 0;
    iovec part{&index, sizeof(index)};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    const ssize_t got = recvmsg(m_fd, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (got < 0) break;
    // Anything but exactly one byte from our own uid is skipped, and the loop goes on with the
    // next datagram.
    if (got != 1 || (message.msg_flags & MSG_TRUNC) || SenderUid(message) != ownUid) continue;
    // Repeats merge: indexes 3, 3 and 5 give 8 | 32 = 40.
    if (index >= 1 && index < kIndexCount) mask |= 1u << index;
  }
  return mask;
}

CChangeEventSocket::ESend CChangeEventSocket::Send(const std::string& path, int index) {
  sockaddr_un address{};
  if (index < 1 || index >= kIndexCount || !MakeAddress(path, address)) {
    errno = EINVAL;
    return kFailed;
  }
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return kFailed;
  // A full receive queue blocks the sender for a moment at most.
  const timeval limit{0, kSendTimeoutMicros};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
  const unsigned char byte = static_cast<unsigned char>(index);
  const ssize_t sent =
      sendto(fd, &byte, 1, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  // close may change errno, so the result of sendto is kept first.
  const int saved = errno;
  close(fd);
  if (sent == 1) return kSent;
  errno = saved;
  // ENOENT: no socket file. ECONNREFUSED: a file whose receiver is gone.
  return saved == ENOENT || saved == ECONNREFUSED ? kNoReceiver : kFailed;
}

void CChangeEventSocket::Close() {
  if (m_fd >= 0) {
    close(m_fd);
    m_fd = -1;
    if (!m_path.empty()) unlink(m_path.c_str());
  }
  m_path.clear();
  if (m_lockFd >= 0) {
    if (!m_lockPath.empty()) unlink(m_lockPath.c_str());  // ours while the lock is held
    close(m_lockFd);
    m_lockFd = -1;
  }
  m_lockPath.clear();
}
