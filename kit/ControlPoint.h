#pragma once
// A UPnP control point: searches (M-SEARCH) and listens to announcements on
// the local interfaces, reads the descriptions of the root devices it meets
// (at most 32 service descriptions each), tracks alive, byebye and expiry,
// calls actions and keeps event subscriptions, whose NOTIFYs arrive at its own
// HTTP endpoint. Listeners hear of devices, action answers and events.
// A found device's evented services are subscribed to (unless no listener
// wants them); a subscription whose renewal fails is made afresh, and one that
// missed an event (a gap in SEQ) too. Each device has its own worker thread
// for queued actions and subscriptions, so a device that hangs delays no other.
// A device is asked only on the host that announced it (its description,
// service descriptions, control and event URLs; never loopback for an
// announcer that is not); a device that announces a new description on
// its host is read again, and one announced by another host is read there
// once the host it was read from no longer answers (it moved: a new address,
// another network); only its own host's announcements keep a device alive.
// At most 64 root devices are tracked, 8 per
// announcing address, and an address gets at most 8 new ones read a minute.
// When the table is full, the address holding most gives one up to an
// address holding fewer.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "kit/ControlPointListener.h"
#include "kit/HttpClient.h"
#include "kit/HttpRequestHandler.h"
#include "kit/HttpServer.h"
#include "kit/NetworkInterfaces.h"
#include "kit/PollWaker.h"
#include "kit/RateLimiter.h"
#include "kit/SsdpLink.h"
#include "kit/SsdpMessage.h"
#include "kit/TaskQueue.h"
#include "kit/Thread.h"
#include "kit/UdpSocket.h"

class CControlPoint : public CThread, public CHttpRequestHandler {
public:
  using Clock = std::chrono::steady_clock;

  struct Options {
    std::string search_target = "upnp:rootdevice";  // searched at Start; "" searches nothing
    int mx = 5;
    std::chrono::milliseconds search_repeat{50000};
    // Expiries and renewals are checked when due; the workers of devices that
    // went away end at most this often.
    std::chrono::milliseconds housekeeping{5000};
    std::vector<std::string> addresses;            // local addresses; empty: every usable one
    std::chrono::seconds subscription_timeout{1800};
    std::chrono::milliseconds subscribe_retry{30000};  // after a failed SUBSCRIBE
    long connect_timeout_ms = 5000;
    long timeout_ms = 30000;
    std::string user_agent = "Linux, UPnP/1.0, VexmiraKit/1.0";
    // Root devices tracked per announcing address, and new ones read per
    // announcing address a minute (spoofed announcements stay bounded).
    size_t max_devices_per_address = 8;
    size_t new_devices_per_minute = 8;
  };

  explicit CControlPoint(Options options);
  ~CControlPoint() override;

  // Opens the sockets and the event endpoint, starts the threads and searches
  // for the search target. KIT_SUCCESS or a failure.
  int Start() override;
  // Cancels subscriptions (best effort, within about 4 s), stops every thread;
  // devices are forgotten.
  void Stop() override;

  void AddListener(CControlPointListener* listener);
  // Returns once no callback of this listener runs any more.
  void RemoveListener(CControlPointListener* listener);

  // Sends M-SEARCH for `target` on every interface after `first_delay`, then
  // every `repeat` (0: once; a repeat under 5 s counts as 5 s). MX below 1 is 1.
  int Search(const std::string& target, int mx, std::chrono::milliseconds repeat,
             std::chrono::milliseconds first_delay = std::chrono::milliseconds(0));

  std::vector<CUpnpDeviceRef> GetDevices() const;
  CUpnpDeviceRef FindDevice(const std::string& uuid) const;
  // Forgets a device (listeners hear OnDeviceRemoved), so that it can be found again.
  void RemoveDevice(const std::string& uuid);

  // An action of `service_type` (":*" allowed) on `device`, described by its
  // SCPD when read; null when the device has no such service or action.
  std::unique_ptr<CSoapAction> CreateAction(const CUpnpDeviceRef& device, const std::string& service_type,
                                            const std::string& name) const;
  // Calls the action now, on the calling thread. KIT_SUCCESS when an answer
  // came without a UPnP error; the error is in the action otherwise.
  int CallAction(const CUpnpDeviceRef& device, CSoapAction& action);
  // Calls it on the device's worker thread (actions of one device run in order,
  // of different devices side by side); the answer goes to OnActionResponse.
  int InvokeAction(const CUpnpDeviceRef& device, std::unique_ptr<CSoapAction> action, void* user_data);
  // Subscribes to (or with `cancel` unsubscribes from) a service's events, now.
  // A cancel answers KIT_SUCCESS, KIT_FAILURE for a refusal, or the exchange's failure.
  int Subscribe(const CUpnpDeviceRef& device, CUpnpService& service, bool cancel = false);

protected:
  void Run() override;
  // Opens the socket a search on `address` is sent from: default a free port.
  virtual int OpenSearchSocket(const std::string& address, CUdpSocket& socket);
  // The event endpoint (CHttpRequestHandler).
  int SetupResponse(const CHttpRequest& request, CHttpResponse& response) override;

private:
  struct CSearch {
    Clock::time_point due;
    std::chrono::milliseconds repeat{0};
    std::string target;
    int mx = 1;
  };
  struct CKnown {
    CUpnpDeviceRef device;
    Clock::time_point expiry;
    Clock::time_point next_move_check{};  // announced from another host: when to look again
  };
  struct CSubscription {
    CUpnpDeviceRef device;
    CUpnpService* service = nullptr;
    std::string sid;              // empty until subscribed (again)
    Clock::time_point renew_at;   // renewal, or a new SUBSCRIBE without sid; max() while one runs
    unsigned long long next_seq = 0;
  };
  // A device's queue of actions and subscriptions.
  struct CWorker {
    explicit CWorker(const std::string& uuid) : queue("UPnP device " + uuid.substr(0, 8), 64) {}
    CHttpClient client;  // used by the queue's thread only
    CTaskQueue queue;
  };
  using DeviceTask = std::function<void(CHttpClient& client)>;

  int OpenLinks();
  void SendSearches(const CSearch& search);
  void Receive(CUdpSocket& socket, size_t link);
  void OnSsdp(const CSsdpMessage& message, const CUdpPeer& peer, size_t link);
  void OnAlive(const std::string& uuid, const std::string& location, int max_age, const std::string& local,
               const std::string& announcer);
  void OnByeBye(const std::string& uuid);
  void ForgetMoved(const std::string& uuid, const std::string& location);
  // The known root device `root`, read from `known_url`, was announced at
  // `location` on another host: when `known_url` no longer answers, the
  // device moved there and is read from `location`. The fetcher's thread.
  void CheckMoved(const std::string& root, const std::string& known_url, const std::string& known_local,
                  const std::string& location, const std::string& local, int max_age);
  // Root devices tracked or being read from `host`; the caller holds m_lock.
  size_t HeldBy(const std::string& host) const;
  std::string DeviceToGiveWay(size_t held) const;
  void Fetch(const std::string& location, const std::string& local, int max_age);
  int Exchange(CHttpClient& client, CHttpClient::Request& request, CHttpClient::Response& response) const;
  int CallAction(CHttpClient& client, const CUpnpDeviceRef& device, CSoapAction& action);
  int Subscribe(CHttpClient& client, const CUpnpDeviceRef& device, CUpnpService& service, bool cancel);
  void CancelSubscriptions(const std::vector<std::pair<CUpnpDeviceRef, CUpnpService*>>& subscribed);
  void Housekeeping(Clock::time_point now);
  // When Housekeeping is next due (max(): nothing to look at); the caller holds m_lock.
  Clock::time_point HousekeepingDue() const;
  bool PostFor(const CUpnpDeviceRef& device, DeviceTask task);
  void ReapWorkers();
  void SubscribeAll(const CUpnpDeviceRef& device);
  void Resubscribe(CHttpClient& client, const CUpnpDeviceRef& device, CUpnpService& service);
  static int CheckSeq(CSubscription& subscription, const std::string& header, bool& gap);
  void AddDevice(const CUpnpDeviceRef& device, Clock::time_point expiry);
  void NotifyRemoved(const CUpnpDeviceRef& device);
  std::string CallbackUrl(const std::string& local, const std::string& path) const;
  int HandleNotify(const CHttpRequest& request, CHttpResponse& response);

  const Options m_options;
  std::vector<CSsdpLink> m_links;
  CPollWaker m_waker;
  std::unique_ptr<CHttpServer> m_eventServer;
  std::mutex m_eventServerLock;  // its start on the first subscription
  CHttpClient m_fetchClient;  // used by m_fetcher's thread only
  // Ends once no description was read for a few seconds; a found device starts it again.
  CTaskQueue m_fetcher{"UPnP fetch", 64, std::chrono::seconds(5)};

  mutable std::mutex m_lock;  // everything below
  std::vector<CSearch> m_searches;
  std::map<std::string, CKnown> m_devices;          // root UUID
  std::set<std::string> m_fetching;                 // locations being read
  CRateLimiter m_newDevices;                        // new devices read per announcing address
  std::map<std::string, CSubscription> m_subscriptions;  // callback path
  std::map<std::string, std::shared_ptr<CWorker>> m_workers;  // root UUID
  std::set<std::string> m_gone;  // UUIDs of devices removed since the last housekeeping
  unsigned m_nextPath = 1;
  Clock::time_point m_lastHousekeeping{};  // the control point's thread only

  std::recursive_mutex m_listenerLock;
  std::vector<CControlPointListener*> m_listeners;
};
