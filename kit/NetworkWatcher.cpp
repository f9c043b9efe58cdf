#include "kit/NetworkWatcher.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "kit/LogManager.h"
#include "kit/Result.h"

namespace {

using Clock = std::chrono::steady_clock;

bool IsChange(const nlmsghdr& header) {
  switch (header.nlmsg_type) {
    case RTM_NEWADDR:
    case RTM_DELADDR:
    case RTM_NEWLINK:
    case RTM_DELLINK:
      return true;
    default:
      return false;
  }
}

}  // namespace

CNetworkWatcher::CNetworkWatcher(std::function<void()> changed, Options options)
    : m_changed(std::move(changed)), m_options(options) {
  SetName("Network watcher");
}

CNetworkWatcher::~CNetworkWatcher() {
  Stop();
  Close();
}

void CNetworkWatcher::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

int CNetworkWatcher::Start() {
  if (IsRunning()) return KIT_ERROR_INVALID_STATE;
  if (m_fd < 0) {
    m_fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      LOG_NEPTUNE(LOG_WARNING, "Cannot follow network changes: %d", errno);
      Close();
      return KIT_FAILURE;
    }
  }
  return CThread::Start() == 0 ? KIT_SUCCESS : KIT_FAILURE;
}

void CNetworkWatcher::Stop() {
  if (!IsRunning()) return;
  CThread::Stop();
  m_waker.Wake();
  Wait();
}

bool CNetworkWatcher::Drain() {
  bool changed = false;
  alignas(nlmsghdr) char buffer[16384];
  for (;;) {
    const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
    if (got < 0) return changed || errno == ENOBUFS;  // ENOBUFS: messages were lost
    if (got == 0) return changed;
    int left = static_cast<int>(got);
    for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, left);
         header = NLMSG_NEXT(header, left))
      changed = changed || IsChange(*header);
  }
}

void CNetworkWatcher::Run() {
  std::optional<Clock::time_point> first, last;
  if (m_options.lookAtStart) first = last = Clock::now();
  while (!IsQuitting()) {
    int timeout = -1;
    if (first) {
      const Clock::time_point due = std::min(*last + m_options.settle, *first + m_options.longest);
      timeout = static_cast<int>(
          std::max<long long>(0, std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count()));
    }
    pollfd fds[] = {{m_waker.Fd(), POLLIN, 0}, {m_fd, POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeout);
    if (ready < 0 && errno != EINTR) return;
    if (fds[0].revents) m_waker.Drain();
    if (IsQuitting()) return;
    const Clock::time_point now = Clock::now();
    if (fds[1].revents && Drain()) {
      if (!first) first = now;
      last = now;
    }
    if (first && now >= std::min(*last + m_options.settle, *first + m_options.longest)) {
      first.reset();
      last.reset();
      m_changed();
    }
  }
}
