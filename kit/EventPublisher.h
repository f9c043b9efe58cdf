#pragma once
// GENA for one hosted service: answers SUBSCRIBE (new and renewal) and
// UNSUBSCRIBE, expires subscriptions, and sends NOTIFYs from its own thread:
// the initial event with every evented variable, then the changed ones with
// SEQ, moderated variables at most once per their interval.
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/EventSubscription.h"
#include "kit/HttpClient.h"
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
    std::chrono::milliseconds initial_delay{50};  // lets the SUBSCRIBE answer go first
    long send_timeout_ms = 5000;
    int max_failures = 3;  // consecutive failed deliveries before a subscription is dropped
  };

  // `service` must outlive the publisher; the publisher becomes its change listener.
  CEventPublisher(CUpnpService& service, Options options);
  ~CEventPublisher() override;

  int Start() override;
  // Ends the sender (an exchange in progress is aborted) and drops every subscription.
  void Stop() override;

  // Handle SUBSCRIBE / UNSUBSCRIBE to the service's event URL. They set the
  // status (200, 400, 412, 503) and headers and return KIT_SUCCESS.
  int HandleSubscribe(const CHttpRequest& request, CHttpResponse& response);
  int HandleUnsubscribe(const CHttpRequest& request, CHttpResponse& response);

  size_t SubscriptionCount() const;

  // The propertyset body of a NOTIFY.
  static std::string PropertySet(const CUpnpService::Variables& variables);

protected:
  void Run() override;

private:
  struct CDelivery {
    std::string sid;
    std::vector<std::string> callbacks;
    unsigned seq = 0;
    std::string body;
  };
  void CollectDeliveries(std::vector<CDelivery>& out, CUpnpService::Clock::time_point& next_due);
  bool Deliver(const CDelivery& delivery);

  CUpnpService& m_service;
  const Options m_options;
  mutable std::mutex m_lock;
  std::vector<std::unique_ptr<CEventSubscription>> m_subscriptions;
  std::vector<std::pair<std::string, CEventSubscription::Clock::time_point>> m_initialDue;
  CPollWaker m_waker;
  CHttpClient m_client;
};
