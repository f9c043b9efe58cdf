#include "kit/EventPublisher.h"

#include <algorithm>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <sstream>

#include "common/StringUtils.h"
#include "kit/LogManager.h"
#include "kit/Result.h"
#include "kit/Uuid.h"
#include "kit/XmlText.h"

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
  std::lock_guard lock(m_lock);
  m_accepting = true;
  return 0;
}

void CEventPublisher::Stop() {
  {
    std::lock_guard lock(m_lock);
    m_accepting = false;
  }
  {
    // No subscription starts the thread from here on: it ends and is joined.
    std::lock_guard start(m_startLock);
    if (IsRunning()) {
      CThread::Stop();
      m_waker.Wake();
    }
    Wait();
  }
  std::lock_guard lock(m_lock);
  m_subscriptions.clear();
  m_initialDue.clear();
  m_active = false;
}

size_t CEventPublisher::SubscriptionCount() const {
  std::lock_guard lock(m_lock);
  return m_subscriptions.size();
}

std::string CEventPublisher::PropertySet(const CUpnpService::Variables& variables) {
  pugi::xml_document doc;
  pugi::xml_node set = doc.append_child("e:propertyset");
  set.append_attribute("xmlns:e") = "urn:schemas-upnp-org:event-1-0";
  for (const auto& [name, value] : variables) {
    if (CXmlText::IsName(name))
      CXmlText::AddChild(set.append_child("e:property"), name.c_str(), value);
  }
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
  if (sid.empty())
    return Subscribe(request, response, timeout);
  if (has_callback || has_nt) {
    response.SetStatus(400);
    return KIT_SUCCESS;
  }
  std::lock_guard lock(m_lock);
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

int CEventPublisher::Subscribe(const CHttpRequest& request, CHttpResponse& response, std::chrono::seconds timeout) {
  const std::string subscriber = request.RemoteAddress().Ip();
  std::vector<std::string> callbacks;
  if (request.Header("NT") != "upnp:event" ||
      !CEventSubscription::ParseCallbacks(request.Header("CALLBACK"), subscriber, callbacks)) {
    LOG_PLATINUM(LOG_INFO, "Refused subscription from %s", subscriber.c_str());
    response.SetStatus(412);
    return KIT_SUCCESS;
  }
  std::lock_guard lock(m_lock);
  const auto from_address = static_cast<size_t>(std::count_if(
      m_subscriptions.begin(), m_subscriptions.end(), [&](const auto& sub) { return sub->Subscriber() == subscriber; }));
  if (from_address >= m_options.max_per_address ||
      (m_subscriptions.size() >= m_options.max_subscriptions && !GiveWay(from_address))) {
    LOG_PLATINUM(LOG_INFO, "Too many subscriptions; refused %s", subscriber.c_str());
    response.SetStatus(503);
    return KIT_SUCCESS;
  }
  if (!m_accepting) {
    response.SetStatus(503);
    return KIT_SUCCESS;
  }
  auto sub = std::make_unique<CEventSubscription>("uuid:" + CUuid::Generate(), subscriber, std::move(callbacks),
                                                  timeout);
  response.SetHeader("SID", sub->Sid());
  response.SetHeader("TIMEOUT", TimeoutText(timeout));
  m_initialDue.emplace_back(sub->Sid(), Clock::now() + m_options.initial_delay);
  m_subscriptions.push_back(std::move(sub));
  m_waker.Wake();
  if (m_active) return KIT_SUCCESS;
  m_active = true;
  // The thread of the last subscriptions ended (or is ending): joined, then started again.
  std::lock_guard start(m_startLock);
  Wait();
  if (CThread::Start() != 0) {
    LOG_PLATINUM(LOG_SEVERE, "Cannot start the events of %s", m_service.Name().c_str());
    m_active = false;
  }
  return KIT_SUCCESS;
}

bool CEventPublisher::Idle() {
  if (!m_subscriptions.empty() || !m_initialDue.empty() || !m_sender.Sending().empty()) return false;
  m_active = false;
  return true;
}

// The table is full: the oldest subscription of the address holding most
// (more than the newcomer's `held`) gives way; of addresses holding as many,
// the one that subscribed last, so that subscribers of long standing stay.
bool CEventPublisher::GiveWay(size_t held) {
  struct SHolder {
    size_t count = 0;
    size_t newest = 0;
  };
  std::map<std::string, SHolder> holders;
  for (size_t i = 0; i < m_subscriptions.size(); ++i) {
    SHolder& holder = holders[m_subscriptions[i]->Subscriber()];
    ++holder.count;
    holder.newest = i;
  }
  const std::string* victim = nullptr;
  SHolder most{held, 0};
  for (const auto& [address, holder] : holders) {
    if (holder.count > most.count || (victim && holder.count == most.count && holder.newest > most.newest)) {
      victim = &address;
      most = holder;
    }
  }
  if (!victim)
    return false;
  auto oldest = std::find_if(m_subscriptions.begin(), m_subscriptions.end(),
                             [&](const auto& sub) { return sub->Subscriber() == *victim; });
  LOG_PLATINUM(LOG_INFO, "Subscription %s of %s gives way to a new subscriber", (*oldest)->Sid().c_str(),
               victim->c_str());
  m_subscriptions.erase(oldest);
  return true;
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
  m_waker.Wake();  // its send in progress ends
  return KIT_SUCCESS;
}

void CEventPublisher::QueueEvents(Clock::time_point& next_due) {
  const auto now = Clock::now();
  // Changes are taken first so that an initial event queued now already holds them.
  const CUpnpService::Variables changes = m_service.TakeDueChanges(now, next_due);
  std::lock_guard lock(m_lock);
  std::vector<std::string> initial_now;
  for (auto it = m_initialDue.begin(); it != m_initialDue.end();) {
    CEventSubscription* sub = Find(m_subscriptions, it->first);
    if (sub && it->second > now) {
      next_due = std::min(next_due, it->second);
      ++it;
      continue;
    }
    if (sub) {
      sub->Queue(std::make_shared<const std::string>(PropertySet(m_service.EventedVariables())));
      sub->SetInitialSent();
      initial_now.push_back(sub->Sid());
    }
    it = m_initialDue.erase(it);
  }
  if (changes.empty())
    return;
  auto body = std::make_shared<const std::string>(PropertySet(changes));
  for (auto& sub : m_subscriptions) {
    if (sub->InitialSent() && std::find(initial_now.begin(), initial_now.end(), sub->Sid()) == initial_now.end())
      sub->Queue(body);
  }
}

void CEventPublisher::DropFailed(Clock::time_point now) {
  std::lock_guard lock(m_lock);
  std::erase_if(m_subscriptions, [&](const auto& sub) {
    const bool failed = sub->Failures() >= m_options.max_failures || sub->Queued() > m_options.max_queued;
    if (failed)
      LOG_PLATINUM(LOG_INFO, "Dropped subscription %s of %s: its events do not get through", sub->Sid().c_str(),
                   sub->Subscriber().c_str());
    return failed || sub->IsExpired(now);
  });
}

void CEventPublisher::StartSends(Clock::time_point now) {
  std::lock_guard lock(m_lock);
  for (auto& sub : m_subscriptions) {
    if (sub->Queued() == 0 || m_sender.IsSending(sub->Sid()))
      continue;
    if (sub->UrlIndex() == 0)
      sub->SetFrontStarted(now);
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(now - sub->FrontStarted()).count();
    CEventSender::Notify notify{sub->Sid(), sub->Callbacks()[sub->UrlIndex()], sub->Front().seq, sub->Front().body,
                                std::max(100L, m_options.send_timeout_ms - static_cast<long>(spent))};
    if (!m_sender.Start(notify)) {
      sub->PopFront();
      sub->SetDelivered(false);
    }
  }
}

void CEventPublisher::FinishSends(Clock::time_point now) {
  std::lock_guard lock(m_lock);
  for (const auto& done : m_sender.TakeFinished()) {
    CEventSubscription* sub = Find(m_subscriptions, done.sid);
    if (!sub || sub->Queued() == 0)
      continue;
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(now - sub->FrontStarted()).count();
    if (!done.delivered && sub->UrlIndex() + 1 < sub->Callbacks().size() && spent < m_options.send_timeout_ms) {
      sub->NextUrl();
      continue;
    }
    if (!done.delivered)
      LOG_PLATINUM(LOG_FINE, "Event %u of %s reached no callback", sub->Front().seq, sub->Sid().c_str());
    sub->SetDelivered(done.delivered && spent <= m_options.slow_ms);
    sub->PopFront();
  }
}

void CEventPublisher::CancelOrphanSends() {
  std::lock_guard lock(m_lock);
  for (const auto& sid : m_sender.Sending()) {
    if (!Find(m_subscriptions, sid))
      m_sender.Cancel(sid);
  }
}

void CEventPublisher::Run() {
  m_waker.Open();  // a wake before this is seen by the first pass
  while (!IsQuitting()) {
    {
      std::lock_guard lock(m_lock);
      if (Idle()) break;
    }
    auto next_due = Clock::time_point::max();
    QueueEvents(next_due);
    const auto now = Clock::now();
    DropFailed(now);
    CancelOrphanSends();
    StartSends(now);
    long long wait_ms = 1000;
    if (next_due != Clock::time_point::max()) {
      auto delta = std::chrono::duration_cast<std::chrono::milliseconds>(next_due - Clock::now());
      wait_ms = std::clamp<long long>(delta.count(), 0, 1000);
    }
    if (m_sender.Run(static_cast<int>(wait_ms), m_waker.Fd()))
      m_waker.Drain();
    FinishSends(Clock::now());
  }
  m_sender.Release();
}
