#pragma once
// GENA for one hosted service: answers SUBSCRIBE (new and renewal) and
// UNSUBSCRIBE, expires subscriptions, and sends NOTIFYs from its own thread:
// the initial event with every evented variable, then the changed ones with
// SEQ, moderated variables at most once per their interval. Each subscription
// has its own queue and the sends run side by side, so a slow or dead
// subscriber delays nobody else; one that stays slow or unreachable is dropped.
// An address holds at most max_per_address subscriptions; when the table is
// full, a subscriber holding fewer than another address takes the place of
// that address's oldest, so that a new address can always subscribe. The
// thread runs only while there are subscriptions: the first starts it, and it
// ends once the last is gone and its sends are over (an idle server holds none).
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/EventSender.h"
#include "kit/EventSubscription.h"
#include "kit/HttpRequest.h"
#include "kit/HttpResponse.h"
#include "kit/PollWaker.h"
#include "kit/Thread.h"
#include "kit/UpnpService.h"

class CEventPublisher : public CThread {
public:
  struct Options {
    std::chrono::seconds default_timeout{1800};
    std::chrono::seconds min_timeout{30};
    std::chrono::seconds max_timeout{7200};
    size_t max_subscriptions = 64;
    size_t max_per_address = 8;  // subscriptions of one subscriber address
    std::chrono::milliseconds initial_delay{50};  // lets the SUBSCRIBE answer go first
    long send_timeout_ms = 5000;  // one event over all callback URLs of a subscription
    long slow_ms = 2000;          // a delivery taking longer counts as a failure
    int max_failures = 3;  // consecutive failed or slow deliveries before a subscription is dropped
    size_t max_queued = 32;  // events waiting for one subscription before it is dropped
  };

  // `service` must outlive the publisher; the publisher becomes its change listener.
  CEventPublisher(CUpnpService& service, Options options);
  ~CEventPublisher() override;

  // Ends the sender (sends in progress are dropped) and every subscription;
  // no subscription is taken afterwards.
  void Stop() override;
  // Makes the publisher take subscriptions (its thread starts with the first).
  int Start() override;

  // Handle SUBSCRIBE / UNSUBSCRIBE to the service's event URL. They set the
  // status (200, 400, 412, 503: the address has its share) and headers and
  // return KIT_SUCCESS.
  int HandleSubscribe(const CHttpRequest& request, CHttpResponse& response);
  int HandleUnsubscribe(const CHttpRequest& request, CHttpResponse& response);

  size_t SubscriptionCount() const;

  // The propertyset body of a NOTIFY.
  static std::string PropertySet(const CUpnpService::Variables& variables);

protected:
  void Run() override;

private:
  using Clock = CEventSubscription::Clock;
  int Subscribe(const CHttpRequest& request, CHttpResponse& response, std::chrono::seconds timeout);
  bool GiveWay(size_t held);
  void QueueEvents(Clock::time_point& next_due);
  void DropFailed(Clock::time_point now);
  void StartSends(Clock::time_point now);
  void FinishSends(Clock::time_point now);
  void CancelOrphanSends();
  // Under m_lock: true, and the thread counted as gone, when it has nothing left to do.
  bool Idle();

  CUpnpService& m_service;
  const Options m_options;
  mutable std::mutex m_lock;
  std::vector<std::unique_ptr<CEventSubscription>> m_subscriptions;
  std::vector<std::pair<std::string, Clock::time_point>> m_initialDue;
  bool m_accepting = false;  // between Start and Stop; under m_lock
  bool m_active = false;     // the thread runs or is about to; under m_lock
  std::mutex m_startLock;    // one (re)start of the thread at a time
  CPollWaker m_waker{false};  // opened by the first run of the thread
  CEventSender m_sender;  // the publisher thread's only
};
