#include "kit/HttpConnectionGuard.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>

#include "kit/LogManager.h"

namespace {
constexpr auto kNone = CHttpConnectionGuard::Clock::time_point::max();
}  // namespace

CHttpConnectionGuard::CHttpConnectionGuard(Limits limits) : m_limits(limits) {
  SetName("HTTP connection guard");
}

CHttpConnectionGuard::~CHttpConnectionGuard() { StopAndJoin(); }

bool CHttpConnectionGuard::Add(const void* key, int socket, const std::string& remote) {
  const Clock::time_point now = Clock::now();
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_limits.maxConnections > 0 && m_live >= m_limits.maxConnections && !GiveWay(now)) {
    LOG_NEPTUNE(LOG_FINE, "No connection slot for %s", remote.c_str());
    return false;
  }
  CEntry& entry = m_entries[key];
  entry.socket = socket;
  entry.remote = remote;
  entry.since = now;
  entry.deadline = now + m_limits.headerTimeout;
  ++m_live;
  return true;
}

void CHttpConnectionGuard::Remove(const void* key) {
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_entries.find(key);
  if (it == m_entries.end()) return;
  if (!it->second.cut) --m_live;
  m_entries.erase(it);
}

void CHttpConnectionGuard::HeadersReceived(const void* key, long long bodyBytes) {
  const Clock::time_point now = Clock::now();
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_entries.find(key);
  if (it == m_entries.end()) return;
  CEntry& entry = it->second;
  entry.since = now;
  if (bodyBytes == 0) {
    entry.phase = EPhase::Answer;
    entry.deadline = kNone;
    return;
  }
  const unsigned long long bytes =
      bodyBytes < 0 ? m_limits.maxBodyBytes : static_cast<unsigned long long>(bodyBytes);
  const unsigned long long rate = std::max<unsigned long long>(m_limits.bodyBytesPerSecond, 1);
  const auto extra =
      std::chrono::milliseconds(std::min<unsigned long long>(bytes, 1ULL << 40) * 1000 / rate);
  entry.phase = EPhase::Body;
  entry.deadline = now + m_limits.bodyTimeout + extra;
}

void CHttpConnectionGuard::RequestReceived(const void* key) {
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_entries.find(key);
  if (it == m_entries.end()) return;
  it->second.phase = EPhase::Answer;
  it->second.since = Clock::now();
  it->second.deadline = kNone;
}

void CHttpConnectionGuard::AnswerDone(const void* key) {
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_entries.find(key);
  if (it == m_entries.end()) return;
  // The header clock of the next request starts with its first byte.
  it->second.phase = EPhase::Request;
  it->second.since = Clock::now();
  it->second.deadline = kNone;
}

size_t CHttpConnectionGuard::Count() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_live;
}

void CHttpConnectionGuard::Run() {
  const auto shortest = std::min(m_limits.headerTimeout, m_limits.bodyTimeout);
  const auto tick = std::clamp(shortest / 8, std::chrono::milliseconds(10), std::chrono::milliseconds(250));
  while (!IsQuitting()) {
    WaitForWork(tick);
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto& [key, entry] : m_entries) Check(entry, now);
  }
}

void CHttpConnectionGuard::Check(CEntry& entry, Clock::time_point now) {
  if (entry.cut || entry.phase == EPhase::Answer) return;
  if (entry.phase == EPhase::Request && entry.deadline == kNone) {
    const Clock::time_point received = LastReceived(entry.socket, now);
    if (received > entry.since) entry.deadline = received + m_limits.headerTimeout;
  }
  if (now >= entry.deadline)
    Cut(entry, entry.phase == EPhase::Body ? "its request body came too slowly" : "its request came too slowly");
}

void CHttpConnectionGuard::Cut(CEntry& entry, const char* why) {
  LOG_NEPTUNE(LOG_FINE, "Closing the connection of %s: %s", entry.remote.c_str(), why);
  ::shutdown(entry.socket, SHUT_RDWR);
  entry.cut = true;
  --m_live;
}

bool CHttpConnectionGuard::GiveWay(Clock::time_point now) {
  CEntry* quietest = nullptr;
  Clock::duration longest = m_limits.quietTime;
  for (auto& [key, entry] : m_entries) {
    if (entry.cut || entry.phase == EPhase::Answer) continue;
    const Clock::duration quiet = now - std::max(entry.since, LastReceived(entry.socket, now));
    if (quiet >= longest) {
      longest = quiet;
      quietest = &entry;
    }
  }
  if (quietest == nullptr) return false;
  Cut(*quietest, "quiet while every slot is taken");
  return true;
}

CHttpConnectionGuard::Clock::time_point CHttpConnectionGuard::LastReceived(int socket, Clock::time_point now) {
  tcp_info info{};
  socklen_t size = sizeof(info);
  if (socket < 0 || ::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size) != 0)
    return Clock::time_point::min();
  return now - std::chrono::milliseconds(info.tcpi_last_data_recv);
}
