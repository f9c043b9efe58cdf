#include "kit/HttpConnectionGuard.h"

#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstddef>
#include <deque>
#include <utility>

#include "kit/LogManager.h"

namespace {

using Clock = CHttpConnectionGuard::Clock;
constexpr long long kNone = -1;
// A request is judged slow only after this long.
constexpr long long kSlowAfterMs = 1000;
// The watch ends once no connection was open for this long.
constexpr std::chrono::seconds kIdleEnd{2};
// A reader's acknowledged bytes are sampled this many times over the rate window.
constexpr long long kRateSamples = 60;

enum EPhase : int { kRequest, kBody, kAnswer };

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

long long ToMs(Clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

bool ReadTcpInfo(int socket, tcp_info& info, socklen_t& size) {
  size = sizeof(info);
  return socket >= 0 && ::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size) == 0;
}

// When data last arrived on the socket (milliseconds of the steady clock).
long long LastReceivedMs(int socket, long long now) {
  tcp_info info{};
  socklen_t size = 0;
  if (!ReadTcpInfo(socket, info, size)) return kNone;
  return now - static_cast<long long>(info.tcpi_last_data_recv);
}

// Bytes received on the socket so far; kNone when unknown.
long long ReceivedBytes(int socket) {
  tcp_info info{};
  socklen_t size = 0;
  if (!ReadTcpInfo(socket, info, size) ||
      size < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
    return kNone;
  return static_cast<long long>(info.tcpi_bytes_received);
}

// Bytes written to the socket that the client has not acknowledged yet.
int QueuedBytes(int socket) {
  int queued = 0;
  return socket >= 0 && ::ioctl(socket, SIOCOUTQ, &queued) == 0 ? queued : 0;
}

}  // namespace

struct CHttpConnectionGuard::Slot {
  // A file answer being sent, under the guard's lock.
  struct Send {
    Progress progress;
    long long base = 0;
    long long length = 0;
    long long reported = 0;
    Clock::time_point last{};
  };
  int socket = -1;
  std::string remote;
  bool cut = false;                    // under the guard's lock
  std::atomic<int> phase{kRequest};
  std::atomic<long long> since{0};     // start of the phase, ms
  std::atomic<long long> deadline{0};  // ms; kNone: none (yet)
  // The current request's start (ms) and the socket's received bytes before it.
  std::atomic<long long> requestStart{0};
  std::atomic<long long> requestBase{0};
  // The reader of an answer, under the guard's lock: its acknowledged bytes
  // and when they last grew (or nothing waited for it).
  bool tracking = false;
  long long acked = kNone;
  long long progressMs = 0;
  // (ms, acknowledged bytes) over the rate window while data waited for the
  // reader all along; empty once the reader kept up.
  std::deque<std::pair<long long, long long>> samples;
  std::unique_ptr<Send> send;
};

CHttpConnectionGuard::CHttpConnectionGuard(Limits limits) : m_limits(limits) {
  SetName("HTTP connection guard");
}

CHttpConnectionGuard::~CHttpConnectionGuard() { StopAndJoin(); }

bool CHttpConnectionGuard::Admit(const std::string& remote) {
  if (m_limits.maxConnections == 0 && m_limits.maxPerClient == 0) return true;
  std::lock_guard<std::mutex> guard(m_lock);
  const unsigned held = Held(remote);
  const bool busy = m_limits.maxConnections > 0 && m_live * 4 > m_limits.maxConnections * 3;
  if (m_limits.maxPerClient > 0 && (held >= m_limits.maxPerClient || (busy && held >= m_limits.maxPerClient / 2))) {
    const char* why = nullptr;
    if (Slot* own = OwnIdlest(ToMs(Clock::now()), remote, why)) {
      Cut(*own, why);
      return true;
    }
    LOG_NEPTUNE(LOG_FINE, "No connection slot for %s: it holds %u%s", remote.c_str(), held,
                held >= m_limits.maxPerClient ? "" : " of a busy table");
    return false;
  }
  if (m_limits.maxConnections == 0) return true;
  if (m_live >= m_limits.maxConnections && !GiveWay(Clock::now(), remote)) {
    LOG_NEPTUNE(LOG_FINE, "No connection slot for %s", remote.c_str());
    return false;
  }
  return true;
}

CHttpConnectionGuard::Slot* CHttpConnectionGuard::Add(const void* key, int socket, const std::string& remote) {
  const Clock::time_point now = Clock::now();
  auto slot = std::make_unique<Slot>();
  slot->socket = socket;
  slot->remote = remote;
  slot->since = ToMs(now);
  slot->requestStart = ToMs(now);
  slot->deadline = ToMs(now + m_limits.headerTimeout);
  Slot* added = slot.get();
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_watching) {
    Wait();  // an ended run is past its last use of the lock
    m_watching = CThread::Start() == 0;
  }
  m_slots[key] = std::move(slot);
  ++m_live;
  ++m_held[remote];
  return added;
}

void CHttpConnectionGuard::Remove(const void* key) {
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_slots.find(key);
  if (it == m_slots.end()) return;
  if (!it->second->cut) Release(*it->second);
  m_slots.erase(it);
}

void CHttpConnectionGuard::Release(Slot& slot) {
  --m_live;
  if (auto held = m_held.find(slot.remote); held != m_held.end() && --held->second == 0) m_held.erase(held);
}

unsigned CHttpConnectionGuard::Held(const std::string& remote) const {
  auto it = m_held.find(remote);
  return it == m_held.end() ? 0 : it->second;
}

void CHttpConnectionGuard::HeadersReceived(Slot* slot, long long bodyBytes) const {
  if (slot == nullptr) return;
  const long long now = NowMs();
  slot->since = now;
  if (bodyBytes == 0) {
    slot->phase = kAnswer;
    return;
  }
  const unsigned long long bytes =
      bodyBytes < 0 ? m_limits.maxBodyBytes : static_cast<unsigned long long>(bodyBytes);
  const unsigned long long rate = std::max<unsigned long long>(m_limits.bodyBytesPerSecond, 1);
  const long long extra = static_cast<long long>(std::min<unsigned long long>(bytes, 1ULL << 40) * 1000 / rate);
  slot->deadline = now + m_limits.bodyTimeout.count() + extra;
  slot->phase = kBody;
}

void CHttpConnectionGuard::RequestReceived(Slot* slot) {
  if (slot != nullptr) slot->phase = kAnswer;
}

void CHttpConnectionGuard::AnswerDone(Slot* slot) {
  if (slot == nullptr) return;
  // The header clock of the next request starts with its first byte.
  slot->since = NowMs();
  slot->requestBase = ReceivedBytes(slot->socket);
  slot->deadline = kNone;
  slot->phase = kRequest;
}

void CHttpConnectionGuard::WatchSend(Slot* slot, Progress progress, long long base, long long length) {
  if (slot == nullptr || !progress) return;
  auto send = std::make_unique<Slot::Send>();
  send->progress = std::move(progress);
  send->base = base;
  send->length = length;
  send->last = Clock::now();
  std::lock_guard<std::mutex> guard(m_lock);
  slot->send = std::move(send);
}

void CHttpConnectionGuard::EndWatch(Slot* slot) {
  if (slot == nullptr) return;
  std::unique_ptr<Slot::Send> ended;
  std::lock_guard<std::mutex> guard(m_lock);
  ended = std::move(slot->send);
}

long long CHttpConnectionGuard::AckedBytes(int socket) {
  tcp_info info{};
  socklen_t size = sizeof info;
  if (socket < 0 || ::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
      size < offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked)
    return -1;
  return static_cast<long long>(info.tcpi_bytes_acked);
}

void CHttpConnectionGuard::Report(Slot& slot, Clock::time_point now) {
  Slot::Send& send = *slot.send;
  if (now - send.last < std::chrono::seconds(1)) return;
  const long long acked = AckedBytes(slot.socket);
  if (acked < 0) return;
  const long long sent = std::clamp(acked - send.base, 0LL, send.length);
  if (sent <= send.reported) return;
  send.reported = sent;
  send.last = now;
  send.progress(sent);
}

void CHttpConnectionGuard::Run() {
  const auto shortest = std::min(m_limits.headerTimeout, m_limits.bodyTimeout);
  const auto tick = std::clamp(shortest / 8, std::chrono::milliseconds(10), std::chrono::milliseconds(250));
  Clock::time_point lastSeen = Clock::now();
  while (!IsQuitting()) {
    WaitForWork(tick);
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_slots.empty()) {
      lastSeen = now;
    } else if (now - lastSeen >= kIdleEnd) {
      m_watching = false;  // the next connection starts another run
      return;
    }
    for (auto& [key, slot] : m_slots) {
      const int phase = slot->phase;
      if (!slot->cut && Check(*slot, now))
        Cut(*slot, phase == kBody ? "its request body came too slowly" : "its request came too slowly");
      if (phase == kAnswer) {
        TrackReader(*slot, ToMs(now));
        if (!slot->cut && m_limits.stallLimit.count() > 0 && ToMs(now) - slot->progressMs >= m_limits.stallLimit.count())
          Cut(*slot, "its reader read nothing for the stall limit");
      } else {
        slot->tracking = false;
        slot->samples.clear();
      }
      if (slot->send) Report(*slot, now);
    }
  }
  std::lock_guard<std::mutex> guard(m_lock);
  m_watching = false;
}

// True when the slot's request is over its time limit.
bool CHttpConnectionGuard::Check(Slot& slot, Clock::time_point now) const {
  const int phase = slot.phase;
  if (phase == kAnswer) return false;
  const long long nowMs = ToMs(now);
  long long deadline = slot.deadline;
  if (phase == kRequest && deadline == kNone) {
    const long long received = LastReceivedMs(slot.socket, nowMs);
    // The kernel counts in jiffies: data of the answered request can look a
    // few milliseconds newer than the answer's end.
    constexpr long long kJiffySlackMs = 50;
    if (received == kNone || received <= slot.since + kJiffySlackMs) return false;
    deadline = received + m_limits.headerTimeout.count();
    // Kept unless the phase moved on meanwhile.
    long long expected = kNone;
    if (slot.deadline.compare_exchange_strong(expected, deadline)) slot.requestStart = received;
  }
  return nowMs >= deadline && slot.phase == phase;
}

void CHttpConnectionGuard::Cut(Slot& slot, const char* why) {
  LOG_NEPTUNE(LOG_FINE, "Closing the connection of %s: %s", slot.remote.c_str(), why);
  ::shutdown(slot.socket, SHUT_RDWR);
  slot.cut = true;
  Release(slot);
}

// The reader of an answer stalls while what was written to it waits unread;
// its rate is sampled while data waits for it.
void CHttpConnectionGuard::TrackReader(Slot& slot, long long nowMs) const {
  const long long acked = AckedBytes(slot.socket);
  const bool waiting = QueuedBytes(slot.socket) > 0;
  if (!slot.tracking || acked != slot.acked || !waiting) slot.progressMs = nowMs;
  if (!slot.tracking || !waiting || acked < 0) {
    slot.samples.clear();
  } else if (slot.samples.empty() ||
             nowMs - slot.samples.back().first >= std::max(m_limits.rateWindow.count() / kRateSamples, 100LL)) {
    slot.samples.emplace_back(nowMs, acked);
    // The oldest kept is the newest at least a window old.
    while (slot.samples.size() > 1 && nowMs - slot.samples[1].first >= m_limits.rateWindow.count())
      slot.samples.pop_front();
  }
  slot.tracking = true;
  slot.acked = acked;
}

// The rate is judged over what the samples span (the window at most), once
// they span as long as a stall must last; a slow reader counts as stalled for
// the part of that span its bytes would not fill at the floor.
long long CHttpConnectionGuard::Stalled(const Slot& slot, long long nowMs) const {
  if (slot.cut || slot.phase != kAnswer || !slot.tracking) return 0;
  long long stalled = nowMs - slot.progressMs;
  if (stalled < m_limits.stallTime.count()) stalled = 0;
  if (m_limits.answerBytesPerSecond == 0 || slot.samples.empty()) return stalled;
  const long long span = nowMs - slot.samples.front().first;
  if (span < std::min(m_limits.stallTime, m_limits.rateWindow).count()) return stalled;
  const auto bytes = static_cast<unsigned long long>(std::max(slot.acked - slot.samples.front().second, 0LL));
  const auto floor = m_limits.answerBytesPerSecond * static_cast<unsigned long long>(span) / 1000;
  if (bytes < floor)
    stalled = std::max(stalled, span - static_cast<long long>(bytes * 1000 / m_limits.answerBytesPerSecond));
  return stalled;
}

// The rate of an answer's reader over what its samples span (bytes a
// second), once they span as long as a stall must last; -1 while unknown,
// and always without a floor (no rate is judged then).
long long CHttpConnectionGuard::Rate(const Slot& slot, long long nowMs) const {
  if (m_limits.answerBytesPerSecond == 0 || slot.cut || slot.phase != kAnswer || !slot.tracking ||
      slot.samples.empty())
    return -1;
  const long long span = nowMs - slot.samples.front().first;
  if (span <= 0 || span < std::min(m_limits.stallTime, m_limits.rateWindow).count()) return -1;
  return std::max(slot.acked - slot.samples.front().second, 0LL) * 1000 / span;
}

// Stalled readers first (the longest), then the slowest by rate; false for a
// reader that is neither (it keeps up, or is too new to judge).
bool CHttpConnectionGuard::Yields(const Slot& slot, long long nowMs, std::pair<long long, long long>& rank) const {
  if (const long long stalled = Stalled(slot, nowMs); stalled > 0) {
    rank = {0, -stalled};
    return true;
  }
  const long long rate = Rate(slot, nowMs);
  rank = {1, rate};
  return rate >= 0;
}

bool CHttpConnectionGuard::GiveWay(Clock::time_point now, const std::string& newcomer) {
  const long long nowMs = ToMs(now);
  const char* why = nullptr;
  Slot* victim = SlowestRequest(nowMs, why);
  if (victim == nullptr) victim = SlowestReader(nowMs, newcomer, why);
  if (victim == nullptr) return false;
  Cut(*victim, why);
  return true;
}

// A connection receiving a request that is quiet (the longest first), else one
// whose request arrives slower than the floor (the slowest first).
CHttpConnectionGuard::Slot* CHttpConnectionGuard::SlowestRequest(long long nowMs, const char*& why) {
  Slot* quietest = nullptr;
  Slot* slowest = nullptr;
  long long longest = m_limits.quietTime.count();
  unsigned long long lowest = m_limits.requestBytesPerSecond;
  for (auto& [key, slot] : m_slots) {
    if (slot->cut || slot->phase == kAnswer) continue;
    const long long quiet = nowMs - std::max<long long>(slot->since, LastReceivedMs(slot->socket, nowMs));
    if (quiet >= longest) {
      longest = quiet;
      quietest = slot.get();
    }
    const long long elapsed = nowMs - slot->requestStart;
    if (quietest != nullptr || slot->deadline == kNone || elapsed < kSlowAfterMs) continue;
    const long long received = ReceivedBytes(slot->socket) - slot->requestBase;
    const auto rate = static_cast<unsigned long long>(std::max(received, 0LL)) * 1000 /
                      static_cast<unsigned long long>(elapsed);
    if (rate < lowest) {
      lowest = rate;
      slowest = slot.get();
    }
  }
  why = quietest ? "quiet while every slot is taken" : "its request comes too slowly while every slot is taken";
  return quietest ? quietest : slowest;
}

// For a newcomer whose address holds few connections: a reader of the address
// holding most (more than the newcomer would after the move) that yields, its
// longest stalled, else its slowest.
CHttpConnectionGuard::Slot* CHttpConnectionGuard::SlowestReader(long long nowMs, const std::string& newcomer,
                                                                const char*& why) {
  const unsigned held = Held(newcomer);
  if (m_limits.maxPerClient > 0 && held >= m_limits.maxPerClient / 2) return nullptr;
  Slot* victim = nullptr;
  unsigned victimHeld = 0;
  std::pair<long long, long long> victimRank;
  for (auto& [key, slot] : m_slots) {
    std::pair<long long, long long> rank;
    if (!Yields(*slot, nowMs, rank)) continue;
    const unsigned count = Held(slot->remote);
    if (count <= held + 1) continue;
    if (victim == nullptr || count > victimHeld || (count == victimHeld && rank < victimRank)) {
      victim = slot.get();
      victimHeld = count;
      victimRank = rank;
    }
  }
  why = victimRank.first == 0 ? "its reader stalls while every slot is taken"
                              : "its reader is the slowest while every slot is taken";
  return victim;
}

CHttpConnectionGuard::Slot* CHttpConnectionGuard::OwnIdlest(long long nowMs, const std::string& remote,
                                                            const char*& why) {
  Slot* quietest = nullptr;
  Slot* reader = nullptr;
  long long longestQuiet = m_limits.quietTime.count();
  std::pair<long long, long long> readerRank;
  for (auto& [key, slot] : m_slots) {
    if (slot->cut || slot->remote != remote) continue;
    if (slot->phase == kAnswer) {
      std::pair<long long, long long> rank;
      if (Yields(*slot, nowMs, rank) && (reader == nullptr || rank < readerRank)) {
        reader = slot.get();
        readerRank = rank;
      }
      continue;
    }
    const long long quiet = nowMs - std::max<long long>(slot->since, LastReceivedMs(slot->socket, nowMs));
    if (quiet >= longestQuiet) {
      longestQuiet = quiet;
      quietest = slot.get();
    }
  }
  why = quietest                  ? "quiet while its address asks for another"
        : readerRank.first == 0 ? "its reader stalls while its address asks for another"
                                : "its reader is its address's slowest while the address asks for another";
  return quietest ? quietest : reader;
}
