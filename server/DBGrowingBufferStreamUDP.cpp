/*
 * Turns datagrams arriving at a bound UDP socket into a byte stream for an HTTP answer. The
 * constructor binds and leaves m_bound false on failure, which makes Read return kError. Read
 * hands out what is left of the last datagram and calls Receive only when nothing is left; Receive
 * waits for the next one from the expected address. Abort works without m_mutex, since a waiting
 * Read holds that lock.
 */
#include "server/DBGrowingBufferStreamUDP.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "core/db/DBHelper.h"
#include "kit/LogManager.h"

namespace {

constexpr int kPollSliceMs = 200;  // how soon an aborted read notices

}  // namespace

CDBGrowingBufferStreamUDP::CDBGrowingBufferStreamUDP(std::string address, int port, int64_t streamingId)
    : m_address(std::move(address)), m_port(port), m_buffer(kBufferBytes), m_progress(streamingId) {
  LOG_VXMM(LOG_INFO, "Opening stream: %s:%d", m_address.c_str(), m_port);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(static_cast<uint16_t>(m_port));
  // Only a numeric IPv4 address passes; a host name ends here with the stream unbound.
  if (inet_pton(AF_INET, m_address.c_str(), &local.sin_addr) != 1) {
    LOG_VXMM(LOG_SEVERE, "Bind failed: %d", EINVAL);
    return;
  }
  m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  // The option only helps if it is set before bind.
  if (m_fd >= 0) setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    LOG_VXMM(LOG_SEVERE, "Bind failed: %d", errno);
    return;
  }
  socklen_t length = sizeof local;
  if (getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length) == 0) m_port = ntohs(local.sin_port);
  m_bound = true;
}

CDBGrowingBufferStreamUDP::~CDBGrowingBufferStreamUDP() {
  if (m_fd >= 0) {
    shutdown(m_fd, SHUT_RDWR);
    close(m_fd);
  }
  m_progress.Flush();
  CDBHelper::CloseDB(false);
}

void CDBGrowingBufferStreamUDP::Abort() {
  m_aborted = true;
  if (m_fd >= 0) shutdown(m_fd, SHUT_RDWR);
}

long long CDBGrowingBufferStreamUDP::Receive() {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(m_timeoutMs);
  // Only the sender's datagrams count: the deadline holds whatever else arrives.
  for (auto now = Clock::now(); !m_aborted && now < deadline; now = Clock::now()) {
    // Rounded up, since a remainder of 0.4 ms cut to 0 would make poll return at once and the loop
    // spin until the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    pollfd waiter{m_fd, POLLIN, 0};
    const int ready = poll(&waiter, 1, static_cast<int>(std::min<long long>(left, kPollSliceMs)));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    sockaddr_in sender{};
    socklen_t length = sizeof sender;
    // MSG_DONTWAIT keeps a readiness report without a datagram from blocking past the deadline.
    // The 65536-byte buffer exceeds the largest IPv4 UDP payload, 65507 bytes, so no datagram is
    // cut.
    const ssize_t got = recvfrom(m_fd, m_buffer.data(), m_buffer.size(), MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&sender), &length);
    if (got < 0) {
      // None of these ends the wait: nothing to read after all, a signal, or an ICMP refusal
      // reported on the socket.
      if (errno == EAGAIN || errno == EINTR || errno == ECONNREFUSED) continue;
      break;
    }
    if (!m_connected) {
      char text[INET_ADDRSTRLEN] = {0};
      inet_ntop(AF_INET, &sender.sin_addr, text, sizeof text);
      if (m_address != text) continue;  // not from the capture's own address
      // From now on the kernel drops datagrams of any other sender.
      m_connected = connect(m_fd, reinterpret_cast<sockaddr*>(&sender), length) == 0;
    }
    return got;
  }
  LOG_VXMM(LOG_SEVERE, "Receive failed: %d", m_aborted ? ECANCELED : ETIMEDOUT);
  return kError;
}

long long CDBGrowingBufferStreamUDP::Read(char* buffer, unsigned long size) {
  std::lock_guard lock(m_mutex);
  if (!m_bound) return kError;
  if (m_pending == 0) {
    const long long got = Receive();
    if (got < 0) return got;
    LOG_VXMM(LOG_FINEST, "Reading stream: %s:%d, bytestoread = %lu, bytesread = %lld", m_address.c_str(), m_port,
             size, got);
    if (m_progress.Recorded())
      m_progress.Update(0, 0);
    else
      LOG_VXMM(LOG_FINEST, "No streaming status for: %s:%d", m_address.c_str(), m_port);
    if (got == 0) return kEnd;
    m_pending = static_cast<size_t>(got);
    m_offset = 0;
  }
  // With a 1500-byte datagram and a size of 1000, this call gives 1000 and the next gives the
  // remaining 500 without waiting; two datagrams are never joined in one call.
  const size_t count = std::min<size_t>(size, m_pending);
  std::memcpy(buffer, m_buffer.data() + m_offset, count);
  m_offset += count;
  m_pending -= count;
  return static_cast<long long>(count);
}
