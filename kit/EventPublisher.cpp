#include "kit/EventPublisher.h"

#include <poll.h>

#include <algorithm>
#include <pugixml.hpp>
#include <sstream>

#include "common/StringUtils.h"
#include "kit/LogManager.h"
#include "kit/Result.h"
#include "kit/Uuid.h"

namespace {

CEventSubscription* Find(std::vector<std::unique_ptr<CEventSubscription>>& list, const std::string& sid) {
  for (auto& sub : list) {
    if (sub->Sid() == sid)
      return sub.get();
  }
  return nullptr;
}

std::string TimeoutText(std::chrono::seconds timeout) {
  return "Second-" + std::to_string(timeout.count());
}

}  // namespace

CEventPublisher::CEventPublisher(CUpnpService& service, Options options)
    : m_service(service), m_options(options) {
  SetName("GENA " + service.Name());
  m_service.SetChangeListener([this](CUpnpService&) { m_waker.Wake(); });
}

CEventPublisher::~CEventPublisher() {
  m_service.SetChangeListener(nullptr);
  Stop();
}

int CEventPublisher::Start() {
  m_client.ResetAbort();
  return CThread::Start();
}

void CEventPublisher::Stop() {
  if (IsRunning()) {
    CThread::Stop();
    m_client.Abort();
    m_waker.Wake();
    Wait();
  }
  std::lock_guard lock(m_lock);
  m_subscriptions.clear();
  m_initialDue.clear();
}

size_t CEventPublisher::SubscriptionCount() const {
  std::lock_guard lock(m_lock);
  return m_subscriptions.size();
}

std::string CEventPublisher::PropertySet(const CUpnpService::Variables& variables) {
  pugi::xml_document doc;
  pugi::xml_node set = doc.append_child("e:propertyset");
  set.append_attribute("xmlns:e") = "urn:schemas-upnp-org:event-1-0";
  for (const auto& [name, value] : variables)
    set.append_child("e:property").append_child(name.c_str()).text().set(value.c_str());
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + out.str();
}

int CEventPublisher::HandleSubscribe(const CHttpRequest& request, CHttpResponse& response) {
  const std::string sid = request.Header("SID");
  const bool has_callback = request.Headers().Has("CALLBACK");
  const bool has_nt = request.Headers().Has("NT");
  const auto timeout = CEventSubscription::ParseTimeout(request.Header("TIMEOUT"), m_options.default_timeout,
                                                        m_options.min_timeout, m_options.max_timeout);
  std::lock_guard lock(m_lock);
  if (!sid.empty()) {
    if (has_callback || has_nt) {
      response.SetStatus(400);
      return KIT_SUCCESS;
    }
    CEventSubscription* sub = Find(m_subscriptions, sid);
    if (!sub) {
      response.SetStatus(412);
      return KIT_SUCCESS;
    }
    sub->Renew(timeout);
    response.SetHeader("SID", sid);
    response.SetHeader("TIMEOUT", TimeoutText(timeout));
    return KIT_SUCCESS;
  }
  std::vector<std::string> callbacks;
  if (request.Header("NT") != "upnp:event" ||
      !CEventSubscription::ParseCallbacks(request.Header("CALLBACK"), request.RemoteAddress().Ip(), callbacks)) {
    LOG_PLATINUM(LOG_INFO, "Refused subscription from %s", request.RemoteAddress().Ip().c_str());
    response.SetStatus(412);
    return KIT_SUCCESS;
  }
  if (m_subscriptions.size() >= m_options.max_subscriptions) {
    response.SetStatus(503);
    return KIT_SUCCESS;
  }
  auto sub = std::make_unique<CEventSubscription>("uuid:" + CUuid::Generate(), std::move(callbacks), timeout);
  response.SetHeader("SID", sub->Sid());
  response.SetHeader("TIMEOUT", TimeoutText(timeout));
  m_initialDue.emplace_back(sub->Sid(), CEventSubscription::Clock::now() + m_options.initial_delay);
  m_subscriptions.push_back(std::move(sub));
  m_waker.Wake();
  return KIT_SUCCESS;
}

int CEventPublisher::HandleUnsubscribe(const CHttpRequest& request, CHttpResponse& response) {
  const std::string sid = request.Header("SID");
  if (sid.empty()) {
    response.SetStatus(412);
    return KIT_SUCCESS;
  }
  if (request.Headers().Has("CALLBACK") || request.Headers().Has("NT")) {
    response.SetStatus(400);
    return KIT_SUCCESS;
  }
  std::lock_guard lock(m_lock);
  auto it = std::find_if(m_subscriptions.begin(), m_subscriptions.end(),
                         [&](const auto& sub) { return sub->Sid() == sid; });
  if (it == m_subscriptions.end()) {
    response.SetStatus(412);
    return KIT_SUCCESS;
  }
  m_subscriptions.erase(it);
  return KIT_SUCCESS;
}

void CEventPublisher::CollectDeliveries(std::vector<CDelivery>& out,
                                        CUpnpService::Clock::time_point& next_due) {
  const auto now = CEventSubscription::Clock::now();
  // Changes are taken first so that an initial event sent now already holds them.
  const CUpnpService::Variables changes = m_service.TakeDueChanges(now, next_due);
  std::lock_guard lock(m_lock);
  std::erase_if(m_subscriptions, [&](const auto& sub) {
    return sub->IsExpired(now) || sub->Failures() >= m_options.max_failures;
  });
  for (auto it = m_initialDue.begin(); it != m_initialDue.end();) {
    CEventSubscription* sub = Find(m_subscriptions, it->first);
    if (sub && it->second > now) {
      next_due = std::min(next_due, it->second);
      ++it;
      continue;
    }
    if (sub) {
      out.push_back({sub->Sid(), sub->Callbacks(), sub->NextSeq(), PropertySet(m_service.EventedVariables())});
      sub->SetInitialSent();
    }
    it = m_initialDue.erase(it);
  }
  if (changes.empty())
    return;
  const std::string body = PropertySet(changes);
  for (auto& sub : m_subscriptions) {
    if (sub->InitialSent() && std::none_of(out.begin(), out.end(), [&](const CDelivery& d) { return d.sid == sub->Sid(); }))
      out.push_back({sub->Sid(), sub->Callbacks(), sub->NextSeq(), body});
  }
}

bool CEventPublisher::Deliver(const CDelivery& delivery) {
  for (const auto& url : delivery.callbacks) {
    CHttpClient::Request request;
    request.method = "NOTIFY";
    request.url = url;
    request.headers.Set("Content-Type", "text/xml; charset=\"utf-8\"");
    request.headers.Set("NT", "upnp:event");
    request.headers.Set("NTS", "upnp:propchange");
    request.headers.Set("SID", delivery.sid);
    request.headers.Set("SEQ", std::to_string(delivery.seq));
    request.body = delivery.body;
    request.connectTimeoutMs = std::min(2000L, m_options.send_timeout_ms);
    request.timeoutMs = m_options.send_timeout_ms;
    request.maxBodyBytes = 64 * 1024;
    CHttpClient::Response answer;
    if (m_client.Send(request, answer) == KIT_SUCCESS && answer.status >= 200 && answer.status < 300)
      return true;
    if (IsQuitting())
      return false;
  }
  LOG_PLATINUM(LOG_FINE, "Event %u of %s reached no callback", delivery.seq, delivery.sid.c_str());
  return false;
}

void CEventPublisher::Run() {
  while (!IsQuitting()) {
    std::vector<CDelivery> deliveries;
    auto next_due = CUpnpService::Clock::time_point::max();
    CollectDeliveries(deliveries, next_due);
    for (const auto& delivery : deliveries) {
      if (IsQuitting())
        break;
      const bool delivered = Deliver(delivery);
      std::lock_guard lock(m_lock);
      if (CEventSubscription* sub = Find(m_subscriptions, delivery.sid))
        sub->SetDelivered(delivered);
    }
    long long wait_ms = 1000;
    if (next_due != CUpnpService::Clock::time_point::max()) {
      auto delta = std::chrono::duration_cast<std::chrono::milliseconds>(next_due - CUpnpService::Clock::now());
      wait_ms = std::clamp<long long>(delta.count(), 0, 1000);
    }
    pollfd fd{m_waker.Fd(), POLLIN, 0};
    if (!deliveries.empty())
      continue;
    if (poll(&fd, 1, static_cast<int>(wait_ms)) > 0)
      m_waker.Drain();
  }
}
