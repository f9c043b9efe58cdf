#pragma once
// One GENA subscription held by a publisher: its SID, the callback URLs it
// delivers to, its expiry and the sequence number of its next event. Also the
// parsing of the SUBSCRIBE headers.
#include <chrono>
#include <string>
#include <vector>

class CEventSubscription {
public:
  using Clock = std::chrono::steady_clock;
  static constexpr size_t kMaxCallbacks = 8;
  static constexpr size_t kMaxUrlLength = 512;

  CEventSubscription(std::string sid, std::vector<std::string> callbacks, std::chrono::seconds timeout);

  const std::string& Sid() const { return m_sid; }
  const std::vector<std::string>& Callbacks() const { return m_callbacks; }
  std::chrono::seconds Timeout() const { return m_timeout; }
  void Renew(std::chrono::seconds timeout);
  bool IsExpired(Clock::time_point now) const { return now >= m_expiry; }
  // 0 for the first event, then 1, 2, ... wrapping from 4294967295 to 1.
  unsigned NextSeq();
  bool InitialSent() const { return m_initialSent; }
  void SetInitialSent() { m_initialSent = true; }
  // Consecutive deliveries that reached no callback URL.
  int Failures() const { return m_failures; }
  void SetDelivered(bool delivered) { m_failures = delivered ? 0 : m_failures + 1; }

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
  std::vector<std::string> m_callbacks;
  std::chrono::seconds m_timeout;
  Clock::time_point m_expiry;
  unsigned m_seq = 0;
  bool m_initialSent = false;
  int m_failures = 0;
};
