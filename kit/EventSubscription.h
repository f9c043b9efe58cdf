#pragma once
// One GENA subscription held by a publisher: its SID, the subscriber's
// address and the callback URLs it delivers to, its expiry, the sequence number
// of its next event and the events waiting for delivery. Also the parsing of
// the SUBSCRIBE headers.
#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class CEventSubscription {
public:
  using Clock = std::chrono::steady_clock;
  static constexpr size_t kMaxCallbacks = 8;
  static constexpr size_t kMaxUrlLength = 512;

  // One event waiting for delivery.
  struct CEvent {
    unsigned seq = 0;
    std::shared_ptr<const std::string> body;
  };

  CEventSubscription(std::string sid, std::string subscriber, std::vector<std::string> callbacks,
                     std::chrono::seconds timeout);

  const std::string& Sid() const { return m_sid; }
  const std::string& Subscriber() const { return m_subscriber; }
  const std::vector<std::string>& Callbacks() const { return m_callbacks; }
  std::chrono::seconds Timeout() const { return m_timeout; }
  void Renew(std::chrono::seconds timeout);
  bool IsExpired(Clock::time_point now) const { return now >= m_expiry; }
  // 0 for the first event, then 1, 2, ... wrapping from 4294967295 to 1.
  unsigned NextSeq();
  bool InitialSent() const { return m_initialSent; }
  void SetInitialSent() { m_initialSent = true; }
  // Consecutive deliveries that reached no callback URL or were slow.
  int Failures() const { return m_failures; }
  void SetDelivered(bool delivered) { m_failures = delivered ? 0 : m_failures + 1; }

  // Delivery: events queue with their SEQ; the first is sent to one callback
  // URL after the other until one takes it or its time is up.
  void Queue(std::shared_ptr<const std::string> body) { m_queue.push_back({NextSeq(), std::move(body)}); }
  size_t Queued() const { return m_queue.size(); }
  const CEvent& Front() const { return m_queue.front(); }
  // Ends the first event's delivery; the next starts at the first URL again.
  void PopFront() {
    m_queue.pop_front();
    m_urlIndex = 0;
  }
  size_t UrlIndex() const { return m_urlIndex; }
  void NextUrl() { ++m_urlIndex; }
  Clock::time_point FrontStarted() const { return m_frontStarted; }
  void SetFrontStarted(Clock::time_point when) { m_frontStarted = when; }

  // CALLBACK "<url1><url2>": the http URLs whose host is `subscriber` (the
  // address the SUBSCRIBE came from). False when the header is malformed, holds
  // more than kMaxCallbacks URLs, or none is acceptable.
  static bool ParseCallbacks(const std::string& header, const std::string& subscriber,
                             std::vector<std::string>& urls);
  // TIMEOUT "Second-N" or "Second-infinite", clamped to [minimum, maximum];
  // `fallback` when missing or malformed.
  static std::chrono::seconds ParseTimeout(const std::string& header, std::chrono::seconds fallback,
                                           std::chrono::seconds minimum, std::chrono::seconds maximum);
  // The host (dotted IPv4 only) and port of an "http://host[:port]/path" URL.
  static bool ParseHttpUrl(const std::string& url, std::string& host, int& port, std::string& path);

private:
  std::string m_sid;
  std::string m_subscriber;
  std::vector<std::string> m_callbacks;
  std::chrono::seconds m_timeout;
  Clock::time_point m_expiry;
  unsigned m_seq = 0;
  bool m_initialSent = false;
  int m_failures = 0;
  std::deque<CEvent> m_queue;
  size_t m_urlIndex = 0;
  Clock::time_point m_frontStarted{};
};
