#include "kit/EventSubscription.h"

#include <algorithm>

#include "common/StringUtils.h"
#include "kit/NetworkInterfaces.h"

CEventSubscription::CEventSubscription(std::string sid, std::string subscriber, std::vector<std::string> callbacks,
                                       std::chrono::seconds timeout)
    : m_sid(std::move(sid)), m_subscriber(std::move(subscriber)), m_callbacks(std::move(callbacks)), m_timeout(timeout) {
  Renew(timeout);
}

void CEventSubscription::Renew(std::chrono::seconds timeout) {
  m_timeout = timeout;
  m_expiry = Clock::now() + timeout;
}

unsigned CEventSubscription::NextSeq() {
  unsigned seq = m_seq;
  m_seq = (m_seq == 4294967295U) ? 1 : m_seq + 1;
  return seq;
}

bool CEventSubscription::ParseHttpUrl(const std::string& url, std::string& host, int& port,
                                      std::string& path) {
  if (!vxm::StartsWithNoCase(url, "http://") || url.size() > kMaxUrlLength)
    return false;
  const std::string rest = url.substr(7);
  size_t slash = rest.find('/');
  std::string authority = rest.substr(0, slash);
  path = slash == std::string::npos ? "/" : rest.substr(slash);
  if (authority.find('@') != std::string::npos)
    return false;
  size_t colon = authority.find(':');
  host = authority.substr(0, colon);
  port = 80;
  if (colon != std::string::npos && (!vxm::ParseInt(authority.substr(colon + 1), port) || port < 1 || port > 65535))
    return false;
  uint32_t number = 0;
  return CNetworkInterfaces::ParseAddress(host, number);
}

bool CEventSubscription::ParseCallbacks(const std::string& header, const std::string& subscriber,
                                        std::vector<std::string>& urls) {
  urls.clear();
  std::string text = vxm::Trim(header);
  size_t count = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == ' ' || text[pos] == '\t') {
      ++pos;
      continue;
    }
    if (text[pos] != '<')
      return urls.clear(), false;
    size_t end = text.find('>', pos);
    if (end == std::string::npos || ++count > kMaxCallbacks)
      return urls.clear(), false;
    const std::string url = text.substr(pos + 1, end - pos - 1);
    std::string host, path;
    int port = 0;
    if (ParseHttpUrl(url, host, port, path) && host == subscriber)
      urls.push_back(url);
    pos = end + 1;
  }
  return !urls.empty();
}

std::chrono::seconds CEventSubscription::ParseTimeout(const std::string& header, std::chrono::seconds fallback,
                                                      std::chrono::seconds minimum,
                                                      std::chrono::seconds maximum) {
  std::string text = vxm::Trim(header);
  std::chrono::seconds value = fallback;
  if (vxm::StartsWithNoCase(text, "Second-")) {
    std::string number = text.substr(7);
    long long seconds = 0;
    if (vxm::EqualsNoCase(number, "infinite"))
      value = maximum;
    else if (vxm::ParseInt64(number, seconds))
      value = std::chrono::seconds(std::clamp<long long>(seconds, 0, 1LL << 31));
  }
  return std::clamp(value, minimum, maximum);
}
