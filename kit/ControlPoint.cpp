/*
 * Finds UPnP devices by SSDP, reads their descriptions into a table, calls their SOAP actions and
 * holds event subscriptions. Datagrams go from Run through Receive and OnSsdp to OnAlive, which
 * posts Fetch to one queue; AddDevice then enters the device and, when a listener wants events,
 * SubscribeAll posts the requests to a worker kept per device. Events come back through
 * HandleNotify. m_lock guards the tables of devices, reads, subscriptions, searches and workers,
 * and is released before network exchanges and listener calls. Start must come first, since Search
 * and Subscribe refuse without it.
 */
#include "kit/ControlPoint.h"

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "common/StringUtils.h"
#include "kit/DeviceDescriptionParser.h"
#include "kit/EventSubscription.h"
#include "kit/LastChange.h"
#include "kit/LogManager.h"
#include "kit/Result.h"
#include "kit/SoapParser.h"
#include "kit/SoapWriter.h"
#include "kit/SsdpAnnouncer.h"
#include "kit/XmlReader.h"

namespace {

constexpr int kMaxDatagramsPerWake = 64;
// Root devices tracked (and being read) in all.
constexpr size_t kMaxDevices = 64;
constexpr std::chrono::minutes kNewDevicesWindow{1};
constexpr unsigned long long kMaxScpd = 256 * 1024;
constexpr size_t kMaxServicesRead = 32;  // service descriptions read per device description
// A device announced from another host than the one it was read from is
// looked at again at most this often (a device on two networks stays).
constexpr std::chrono::seconds kMoveCheckEvery{30};
constexpr long kMoveCheckConnectMs = 2000;
constexpr long kMoveCheckMs = 3000;

// "uuid:XXXX::urn:..." -> "XXXX".
std::string UuidOfUsn(const std::string& usn) {
  if (!vxm::StartsWithNoCase(usn, "uuid:"))
    return "";
  std::string rest = usn.substr(5);
  return rest.substr(0, rest.find("::"));
}

// Seconds an announcement holds. A missing or unreadable max-age counts as 1800, and the result is
// kept between one second and one day: "max-age=100, x" gives 100, "max-age=0" gives 1 and
// "max-age=999999" gives 86400.
int MaxAge(const std::string& cache_control) {
  size_t pos = vxm::FindNoCase(cache_control, "max-age");
  int seconds = 1800;
  if (pos != std::string::npos) {
    size_t eq = cache_control.find('=', pos);
    std::string number = eq == std::string::npos ? "" : vxm::Trim(cache_control.substr(eq + 1));
    number = number.substr(0, number.find_first_not_of("0123456789"));
    if (!vxm::ParseInt(number, seconds))
      seconds = 1800;
  }
  return std::clamp(seconds, 1, 86400);
}

// Appends the variables of an event body to `out` under their local names. Variables beyond 256
// are dropped without making the call fail; false means that the body is unreadable or its root is
// not a propertyset.
bool ReadPropertySet(const std::string& body, CUpnpService::Variables& out) {
  pugi::xml_document doc;
  if (CXmlReader::Parse(body, doc, 1 << 20, 8) != KIT_SUCCESS)
    return false;
  pugi::xml_node set = doc.document_element();
  if (CXmlReader::LocalName(set) != "propertyset")
    return false;
  for (pugi::xml_node property : set.children()) {
    if (CXmlReader::LocalName(property) != "property")
      continue;
    for (pugi::xml_node var : property.children()) {
      if (var.type() == pugi::node_element && out.size() < 256)
        out.emplace_back(std::string(CXmlReader::LocalName(var)), var.text().get());
    }
  }
  return true;
}

// The pointers belong to `device`, so whoever keeps them past the call also keeps a
// CUpnpDeviceRef; the subscription pairs and posted tasks below carry both.
void CollectServices(CUpnpDevice& device, std::vector<CUpnpService*>& out) {
  for (const auto& service : device.Services()) out.push_back(service.get());
  for (const auto& embedded : device.EmbeddedDevices()) CollectServices(*embedded, out);
}

bool IsLoopback(const std::string& address) {
  uint32_t value = 0;
  return CNetworkInterfaces::ParseAddress(address, value) && (value >> 24) == 127;
}

std::string HostOf(const std::string& url) {
  std::string host, path;
  int port = 0;
  return CEventSubscription::ParseHttpUrl(url, host, port, path) ? host : "";
}

// A device on this machine answers from whichever of its addresses the
// kernel picks, not always the one its description is served on; never
// loopback for an announcer that is not.
bool SameHost(const std::string& host, const std::string& peer) {
  if (host == peer)
    return true;
  if (IsLoopback(host) && !IsLoopback(peer))
    return false;
  CNetworkInterface entry;
  return CNetworkInterfaces::FindByAddress(peer, entry) && CNetworkInterfaces::FindByAddress(host, entry);
}

// Clears the service URLs of `device` (and of its embedded devices) that are
// not on `host`, the host that announced it: it is asked for nothing else.
// True when one was cleared.
bool KeepOwnUrls(CUpnpDevice& device, const std::string& host) {
  bool cleared = false;
  auto own = [&](const std::string& url) {
    if (url.empty() || HostOf(url) == host)
      return url;
    cleared = true;
    return std::string();
  };
  for (const auto& service : device.Services())
    service->SetUrls(own(service->ScpdUrl()), own(service->ControlUrl()), own(service->EventUrl()));
  // The recursive call stands first in the ||, so that the remaining embedded devices are still
  // gone through once a URL was cleared.
  for (const auto& embedded : device.EmbeddedDevices()) cleared = KeepOwnUrls(*embedded, host) || cleared;
  return cleared;
}

void SetLocalAddress(CUpnpDevice& device, const std::string& local) {
  device.local_address = local;
  for (const auto& embedded : device.EmbeddedDevices()) SetLocalAddress(*embedded, local);
}

// Embedded devices announce themselves under their own uuid; finding it below a root lets OnAlive
// refresh that root rather than read the description again.
bool HasUuid(const CUpnpDevice& device, const std::string& uuid) {
  if (device.uuid == uuid)
    return true;
  for (const auto& embedded : device.EmbeddedDevices()) {
    if (HasUuid(*embedded, uuid))
      return true;
  }
  return false;
}

}  // namespace

CControlPoint::CControlPoint(Options options)
    : m_options(std::move(options)), m_newDevices(m_options.new_devices_per_minute, kNewDevicesWindow) {
  SetName("UPnP control point");
}

CControlPoint::~CControlPoint() { Stop(); }

int CControlPoint::OpenSearchSocket(const std::string& address, CUdpSocket& socket) {
  return socket.Open(address, 0, false);
}

int CControlPoint::OpenLinks() {
  std::vector<CNetworkInterface> all;
  if (CNetworkInterfaces::List(all, true) != 0)
    return KIT_FAILURE;
  if (!m_options.addresses.empty()) {
    std::erase_if(all, [&](const CNetworkInterface& entry) {
      return std::find(m_options.addresses.begin(), m_options.addresses.end(), entry.address) ==
             m_options.addresses.end();
    });
  }
  CSsdpLink::Options options;
  options.partial = true;
  options.open_sender = [this](const std::string& address, CUdpSocket& socket) {
    return OpenSearchSocket(address, socket);
  };
  m_links = CSsdpLink::OpenAll(all, options);
  return KIT_SUCCESS;
}

// The event server object must exist before the thread starts: Search, Subscribe and Stop all take
// a null m_eventServer for a control point that is not started. When the thread itself fails to
// start, the fetch queue is already running and is left for Stop to end.
int CControlPoint::Start() {
  if (IsRunning())
    return KIT_ERROR_INVALID_STATE;
  if (int result = OpenLinks(); result != KIT_SUCCESS)
    return result;
  CHttpServer::Options http;
  http.address = CSocketAddress("0.0.0.0", 0);
  http.maxConnections = 50;
  http.serverHeader = m_options.user_agent;
  // It listens from the first subscription on (a control point that only
  // finds devices needs no listener of its own).
  m_eventServer = std::make_unique<CHttpServer>(*this, http);
  m_fetchClient.ResetAbort();
  m_fetcher.Start();
  m_lastHousekeeping = Clock::now();
  if (int result = CThread::Start(); result != 0)
    return KIT_FAILURE;
  if (!m_options.search_target.empty())
    return Search(m_options.search_target, m_options.mx, m_options.search_repeat);
  return KIT_SUCCESS;
}

void CControlPoint::Stop() {
  if (!m_eventServer)
    return;
  // The subscriptions are noted here but stay in the table until the end: CancelSubscriptions
  // looks up their path and sid there, and it also needs m_eventServer to exist.
  std::vector<std::pair<CUpnpDeviceRef, CUpnpService*>> subscribed;
  {
    std::lock_guard lock(m_lock);
    for (const auto& [path, sub] : m_subscriptions) subscribed.emplace_back(sub.device, sub.service);
  }
  CThread::Stop();
  m_waker.Wake();
  Wait();
  m_fetchClient.Abort();
  m_fetcher.Stop();
  std::map<std::string, std::shared_ptr<CWorker>> workers;
  {
    std::lock_guard lock(m_lock);
    workers.swap(m_workers);
  }
  // Aborting every client first lets the requests under way end together; otherwise each queue's
  // stop would wait for its own in turn. The map was swapped out so that m_lock is free here,
  // since the tasks being waited for may take it.
  for (auto& [uuid, worker] : workers) worker->client.Abort();
  for (auto& [uuid, worker] : workers) worker->queue.Stop();
  CancelSubscriptions(subscribed);
  m_eventServer->Stop();
  m_eventServer.reset();
  std::lock_guard lock(m_lock);
  m_links.clear();
  m_searches.clear();
  m_devices.clear();
  m_fetching.clear();
  m_subscriptions.clear();
  m_gone.clear();
}

// One thread per device, so that a device that does not answer holds the stop
// up once, not once per service, and delays no other: its remaining services
// are left to expire there, as is whatever was not begun within kCancelTime.
void CControlPoint::CancelSubscriptions(const std::vector<std::pair<CUpnpDeviceRef, CUpnpService*>>& subscribed) {
  constexpr auto kCancelTime = std::chrono::seconds(2);
  const Clock::time_point deadline = Clock::now() + kCancelTime;
  std::map<CUpnpDevice*, std::vector<std::pair<CUpnpDeviceRef, CUpnpService*>>> byDevice;
  for (const auto& entry : subscribed) byDevice[entry.first.get()].push_back(entry);
  std::vector<std::thread> threads;
  for (auto& [key, entries] : byDevice) {
    // The reference into byDevice holds because the threads are joined below. The deadline is
    // tested only before each request, so one begun just in time still runs to its own limit,
    // which Exchange shortens while stopping.
    threads.emplace_back([this, deadline, &list = entries] {
      CHttpClient client;
      for (const auto& [device, service] : list) {
        if (Clock::now() >= deadline) break;
        const int result = Subscribe(client, device, *service, true);
        if (result != KIT_SUCCESS && result != KIT_FAILURE) break;  // no answer came
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
}

void CControlPoint::AddListener(CControlPointListener* listener) {
  std::lock_guard lock(m_listenerLock);
  if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
    m_listeners.push_back(listener);
}

// Callbacks run with this lock held, so once the call has returned on another thread, no callback
// of the listener is still running.
void CControlPoint::RemoveListener(CControlPointListener* listener) {
  std::lock_guard lock(m_listenerLock);
  std::erase(m_listeners, listener);
}

// Only queues the search; Run sends it when it is due. A repeat of 0 sends it once, and a shorter
// period than 5 s is raised to that: 1000 ms becomes 5000. An mx below 1 becomes 1.
int CControlPoint::Search(const std::string& target, int mx, std::chrono::milliseconds repeat,
                          std::chrono::milliseconds first_delay) {
  if (!m_eventServer || IsQuitting())
    return KIT_ERROR_INVALID_STATE;
  if (repeat.count() > 0 && repeat < std::chrono::milliseconds(5000))
    repeat = std::chrono::milliseconds(5000);
  {
    std::lock_guard lock(m_lock);
    m_searches.push_back(CSearch{Clock::now() + first_delay, repeat, target, std::max(mx, 1)});
  }
  m_waker.Wake();
  return KIT_SUCCESS;
}

// Runs on the thread of Run and reads m_links without a lock: they are filled before that thread
// starts and cleared after it has ended. Devices answer to the sending sockets, which is why Run
// polls the senders too.
void CControlPoint::SendSearches(const CSearch& search) {
  CSsdpMessage message;
  message.SetRequest("M-SEARCH");
  message.SetHeader("HOST", vxm::Format("%s:%d", CSsdpAnnouncer::kGroup, CSsdpAnnouncer::kPort));
  message.SetHeader("MAN", "\"ssdp:discover\"");
  message.SetHeader("MX", std::to_string(search.mx));
  message.SetHeader("ST", search.target);
  message.SetHeader("USER-AGENT", m_options.user_agent);
  const std::string text = message.ToString();
  for (auto& link : m_links) {
    for (auto& sender : link.senders) sender.SendTo(text, CSsdpAnnouncer::kGroup, CSsdpAnnouncer::kPort);
  }
}

void CControlPoint::Run() {
  while (!IsQuitting()) {
    const Clock::time_point now = Clock::now();
    std::vector<CSearch> due;
    Clock::time_point housekeeping;
    {
      std::lock_guard lock(m_lock);
      for (auto& search : m_searches) {
        if (search.due <= now) {
          due.push_back(search);
          // A search without repeat is marked with the far end of time and removed below. A
          // repeating one counts from now, so a late pass does not lead to a burst of searches
          // catching up.
          search.due = search.repeat.count() > 0 ? now + search.repeat : Clock::time_point::max();
        }
      }
      std::erase_if(m_searches, [](const CSearch& s) { return s.due == Clock::time_point::max(); });
      housekeeping = HousekeepingDue();
    }
    for (const auto& search : due) SendSearches(search);
    if (housekeeping <= now) {
      Housekeeping(now);
      m_lastHousekeeping = now;
    }
    Clock::time_point next;
    {
      // Worked out again, because the searches and the housekeeping above have moved their
      // deadlines and other threads may have added some. One added after this point ends the poll
      // through m_waker.
      std::lock_guard lock(m_lock);
      next = HousekeepingDue();
      for (const auto& search : m_searches) next = std::min(next, search.due);
    }
    std::vector<pollfd> fds{{m_waker.Fd(), POLLIN, 0}};
    std::vector<std::pair<CUdpSocket*, size_t>> sockets;
    for (size_t i = 0; i < m_links.size(); ++i) {
      if (m_links[i].listener.IsOpen())
        sockets.emplace_back(&m_links[i].listener, i);
      for (auto& sender : m_links[i].senders) sockets.emplace_back(&sender, i);
    }
    // fds[0] is the waker, so the socket at i - 1 belongs to fds[i]; the loop after the poll
    // relies on both lists keeping this order.
    for (const auto& [socket, link] : sockets) fds.push_back({socket->Fd(), POLLIN, 0});
    // Asleep until a datagram, a wake (a search, a device, a subscription, the
    // stop) or the next deadline: a search, an expiry, a renewal.
    if (poll(fds.data(), fds.size(), CPollWaker::TimeoutUntil(next)) <= 0)
      continue;
    if (fds[0].revents)
      m_waker.Drain();
    for (size_t i = 1; i < fds.size(); ++i) {
      if (fds[i].revents & POLLIN)
        Receive(*sockets[i - 1].first, sockets[i - 1].second);
    }
  }
}

CControlPoint::Clock::time_point CControlPoint::HousekeepingDue() const {
  Clock::time_point due = Clock::time_point::max();
  for (const auto& [uuid, known] : m_devices) due = std::min(due, known.expiry);
  for (const auto& [path, sub] : m_subscriptions) due = std::min(due, sub.renew_at);
  // Workers of devices that went away end at the next pass, no sooner than the period.
  if (!m_gone.empty())
    due = std::min(due, m_lastHousekeeping + m_options.housekeeping);
  return due;
}

void CControlPoint::Receive(CUdpSocket& socket, size_t link) {
  for (int i = 0; i < kMaxDatagramsPerWake; ++i) {
    std::string data;
    CUdpPeer peer;
    if (socket.Receive(data, CSsdpMessage::kMaxSize + 1, peer) < 0)
      return;
    CSsdpMessage message;
    if (message.Parse(data))
      OnSsdp(message, peer, link);
  }
}

void CControlPoint::OnSsdp(const CSsdpMessage& message, const CUdpPeer& peer, size_t link_index) {
  const CSsdpLink& link = m_links[link_index];
  if (link.addresses.empty())
    return;
  // The address of the local interface that faces the sender is kept with the device: later
  // requests go out from it, and the callback URL names it.
  const CNetworkInterface* facing = CNetworkInterfaces::FindFacing(link.addresses, peer.address);
  const std::string local = (facing ? *facing : link.addresses.front()).address;
  const std::string uuid = UuidOfUsn(message.Header("USN"));
  if (uuid.empty() || uuid.size() > 128)
    return;
  // An answer to a search and an ssdp:alive count the same. A goodbye is handled before LOCATION
  // is looked at, since it carries none.
  bool alive = message.IsResponse() && message.Status() == 200;
  if (message.IsRequest() && message.Method() == "NOTIFY") {
    const std::string nts = message.Header("NTS");
    if (nts == "ssdp:byebye")
      return OnByeBye(uuid);
    alive = nts == "ssdp:alive";
  }
  if (!alive)
    return;
  // Only descriptions served by the announcing host itself are read.
  const std::string location = message.Header("LOCATION");
  std::string host, path;
  int port = 0;
  if (!CEventSubscription::ParseHttpUrl(location, host, port, path) || !SameHost(host, peer.address))
    return;
  OnAlive(uuid, location, MaxAge(message.Header("CACHE-CONTROL")), local, peer.address);
}

// A known root device that announces another description on the same host
// was restarted (on a new port, say): it is forgotten, so that the new
// description is read. Other hosts may be the same device on another network.
void CControlPoint::ForgetMoved(const std::string& uuid, const std::string& location) {
  CUpnpDeviceRef moved;
  {
    std::lock_guard lock(m_lock);
    auto it = m_devices.find(uuid);
    if (it == m_devices.end() || it->second.device->description_url == location ||
        HostOf(it->second.device->description_url) != HostOf(location))
      return;
    moved = it->second.device;
    m_devices.erase(it);
    m_gone.insert(uuid);
    std::erase_if(m_subscriptions, [&](const auto& entry) { return entry.second.device == moved; });
  }
  LOG_PLATINUM(LOG_INFO, "Device %s moved to %s", uuid.c_str(), location.c_str());
  NotifyRemoved(moved);
}

// An announcement prolongs a known device, starts a check whether it moved, or starts a read of
// its description; the read may first push out another device when the table is full. Listeners
// hear of that one only after m_lock is released, since they may call back into methods that take
// it.
void CControlPoint::OnAlive(const std::string& uuid, const std::string& location, int max_age,
                            const std::string& local, const std::string& announcer) {
  ForgetMoved(uuid, location);
  CUpnpDeviceRef removed;
  {
    std::lock_guard lock(m_lock);
    const Clock::time_point now = Clock::now();
    const Clock::time_point expiry = now + std::chrono::seconds(max_age);
    for (auto& [root, known] : m_devices) {
      if (!HasUuid(*known.device, uuid))
        continue;
      // Only its own host keeps a device alive; another host announcing it
      // may be where it went (a new address, another network).
      if (HostOf(known.device->description_url) == HostOf(location)) {
        // Never shortened: with 1700 s left, an announcement for 60 s changes nothing.
        known.expiry = std::max(known.expiry, expiry);
      } else if (now >= known.next_move_check) {
        known.next_move_check = now + kMoveCheckEvery;
        m_fetcher.Post([this, root = root, url = known.device->description_url,
                        known_local = known.device->local_address, location, local, max_age] {
          CheckMoved(root, url, known_local, location, local, max_age);
        });
      }
      return;
    }
    // A device announces itself several times over, for its uuid and for its device and service
    // types; this entry makes them share one read.
    if (m_fetching.count(location))
      return;
    const std::string host = HostOf(location);
    const size_t tracked = HeldBy(host);
    // Descriptions still being read count as well, so that their devices have room when the reads
    // end: 60 known and 4 in reading make the table full.
    const bool full = m_devices.size() + m_fetching.size() >= kMaxDevices;
    const std::string victim = full ? DeviceToGiveWay(tracked) : std::string();
    if (full && victim.empty())
      return;
    // Allow comes last, so announcements already turned down for another reason are not put to it.
    // The victim is removed only once the newcomer has passed.
    if (tracked >= m_options.max_devices_per_address || !m_newDevices.Allow(announcer, now)) {
      LOG_PLATINUM(LOG_FINE, "Not reading %s: %s announces too many devices", location.c_str(), announcer.c_str());
      return;
    }
    if (!victim.empty()) {
      auto it = m_devices.find(victim);
      removed = it->second.device;
      LOG_PLATINUM(LOG_INFO, "Device %s of %s gives way to a new device of %s", victim.c_str(),
                   HostOf(removed->description_url).c_str(), host.c_str());
      m_devices.erase(it);
      m_gone.insert(victim);
      std::erase_if(m_subscriptions, [&](const auto& entry) { return entry.second.device == removed; });
    }
    m_fetching.insert(location);
    if (!m_fetcher.Post([this, location, local, max_age] { Fetch(location, local, max_age); }))
      m_fetching.erase(location);
  }
  if (removed)
    NotifyRemoved(removed);
}

size_t CControlPoint::HeldBy(const std::string& host) const {
  size_t held = std::count_if(m_fetching.begin(), m_fetching.end(),
                              [&](const std::string& url) { return HostOf(url) == host; });
  for (const auto& [root, known] : m_devices) held += HostOf(known.device->description_url) == host;
  return held;
}

// The table is full: a device of the address holding most (more than one
// above the newcomer's `held`, so that the two never trade places) gives way,
// the one whose announcements run out first; "" when none.
std::string CControlPoint::DeviceToGiveWay(size_t held) const {
  std::map<std::string, size_t> holders;
  for (const std::string& url : m_fetching) ++holders[HostOf(url)];
  for (const auto& [root, known] : m_devices) ++holders[HostOf(known.device->description_url)];
  const std::string* victim = nullptr;
  const CKnown* chosen = nullptr;
  // With held = 2 this starts at 3, so a host with 3 devices is spared and one with 4 qualifies;
  // giving one up leaves 3 on each side. A host with 5 would then take the place of the one with
  // 4, and among devices of equally full hosts the earliest expiry is chosen.
  size_t most = held + 1;
  for (const auto& [root, known] : m_devices) {
    const std::string host = HostOf(known.device->description_url);
    const size_t count = holders[host];
    if (count > most || (count == most && chosen && known.expiry < chosen->expiry)) {
      victim = &root;
      chosen = &known;
      most = count;
    }
  }
  return victim ? *victim : std::string();
}

// Matches root devices only: the goodbye of an embedded device finds no entry and changes nothing.
// Entering the uuid in m_gone lets a later housekeeping pass end the worker.
void CControlPoint::OnByeBye(const std::string& uuid) {
  CUpnpDeviceRef removed;
  {
    std::lock_guard lock(m_lock);
    auto it = m_devices.find(uuid);
    if (it == m_devices.end())
      return;
    removed = it->second.device;
    m_devices.erase(it);
    m_gone.insert(uuid);
    std::erase_if(m_subscriptions, [&](const auto& entry) { return entry.second.device == removed; });
  }
  NotifyRemoved(removed);
}

// Sets both time limits itself, over whatever the caller put in the request; CheckMoved therefore
// sends on its own to keep its limits.
int CControlPoint::Exchange(CHttpClient& client, CHttpClient::Request& request,
                            CHttpClient::Response& response) const {
  // While stopping (cancelling subscriptions) nobody waits long for an answer.
  request.connectTimeoutMs = IsQuitting() ? std::min(1000L, m_options.connect_timeout_ms) : m_options.connect_timeout_ms;
  request.timeoutMs = IsQuitting() ? std::min(2000L, m_options.timeout_ms) : m_options.timeout_ms;
  request.headers.AddIfAbsent("User-Agent", m_options.user_agent);
  return client.Send(request, response);
}

// Runs on the fetch queue and asks the known address first. A device that still answers there with
// 200 stays, and the other announcement is dropped; otherwise the new location is read within the
// same task.
void CControlPoint::CheckMoved(const std::string& root, const std::string& known_url, const std::string& known_local,
                               const std::string& location, const std::string& local, int max_age) {
  CHttpClient::Request request;
  request.url = known_url;
  request.localAddress = known_local;
  request.maxBodyBytes = CDeviceDescriptionParser::kMaxSize;
  request.connectTimeoutMs = kMoveCheckConnectMs;
  request.timeoutMs = kMoveCheckMs;
  request.headers.AddIfAbsent("User-Agent", m_options.user_agent);
  CHttpClient::Response response;
  const bool answers = m_fetchClient.Send(request, response) == KIT_SUCCESS && response.status == 200;
  m_fetchClient.CloseConnection();
  if (answers || IsQuitting())
    return;
  CUpnpDeviceRef moved;
  {
    std::lock_guard lock(m_lock);
    auto it = m_devices.find(root);
    // The request ran without the lock, so by now the device may be gone or replaced, or the new
    // location may be in reading already. Entering it in m_fetching under the same lock as the
    // erase keeps OnAlive from starting a second read in between.
    if (it == m_devices.end() || it->second.device->description_url != known_url || m_fetching.count(location))
      return;
    moved = it->second.device;
    m_devices.erase(it);
    m_gone.insert(root);
    std::erase_if(m_subscriptions, [&](const auto& entry) { return entry.second.device == moved; });
    m_fetching.insert(location);
  }
  LOG_PLATINUM(LOG_INFO, "Device %s no longer answers at %s; moved to %s", root.c_str(), known_url.c_str(),
               location.c_str());
  NotifyRemoved(moved);
  Fetch(location, local, max_age);
}

// Expects `location` to be in m_fetching already and takes it out at every exit. A service
// description that cannot be read does not keep the device from being added; CreateAction then
// makes that service's actions without checking their names.
void CControlPoint::Fetch(const std::string& location, const std::string& local, int max_age) {
  CHttpClient::Request request;
  request.url = location;
  request.localAddress = local;
  request.maxBodyBytes = CDeviceDescriptionParser::kMaxSize;
  CHttpClient::Response response;
  std::unique_ptr<CUpnpDevice> parsed;
  int result = Exchange(m_fetchClient, request, response);
  if (result == KIT_SUCCESS && response.status == 200)
    result = CDeviceDescriptionParser::Parse(response.body, location, parsed);
  else if (result == KIT_SUCCESS)
    result = KIT_FAILURE;
  if (result != KIT_SUCCESS || IsQuitting()) {
    m_fetchClient.CloseConnection();
    LOG_PLATINUM(LOG_INFO, "Cannot read the description %s: %s", location.c_str(), KitResultText(result));
    std::lock_guard lock(m_lock);
    m_fetching.erase(location);
    return;
  }
  SetLocalAddress(*parsed, local);
  // Must come before the service descriptions are read, so that none of them is asked for at
  // another host.
  if (KeepOwnUrls(*parsed, HostOf(location)))
    LOG_PLATINUM(LOG_WARNING, "Ignoring the service URLs of %s on other hosts", location.c_str());
  std::vector<CUpnpService*> services;
  CollectServices(*parsed, services);
  if (services.size() > kMaxServicesRead) {
    LOG_PLATINUM(LOG_WARNING, "Reading %zu of the %zu service descriptions of %s", kMaxServicesRead,
                 services.size(), location.c_str());
    services.resize(kMaxServicesRead);
  }
  for (CUpnpService* service : services) {
    CHttpClient::Request scpd;
    scpd.url = service->ScpdUrl();
    scpd.localAddress = local;
    scpd.maxBodyBytes = kMaxScpd;
    CHttpClient::Response answer;
    if (IsQuitting())
      break;
    if (!scpd.url.empty() && Exchange(m_fetchClient, scpd, answer) == KIT_SUCCESS && answer.status == 200)
      service->SetScpd(answer.body);
  }
  // A device's descriptions are read once: its connection is not kept for later.
  m_fetchClient.CloseConnection();
  // The location leaves m_fetching only after the device is in the table. The other way round, an
  // announcement in between would find neither and start the read again.
  AddDevice(CUpnpDeviceRef(std::move(parsed)), Clock::now() + std::chrono::seconds(max_age));
  std::lock_guard lock(m_lock);
  m_fetching.erase(location);
}

// A uuid already in the table keeps its device, and the new one is dropped without telling anyone.
// Listeners are told of a device before its subscriptions are queued, so OnDeviceAdded comes ahead
// of the events these bring.
void CControlPoint::AddDevice(const CUpnpDeviceRef& device, Clock::time_point expiry) {
  {
    std::lock_guard lock(m_lock);
    if (m_devices.count(device->uuid) || IsQuitting())
      return;
    m_devices[device->uuid] = CKnown{device, expiry};
  }
  m_waker.Wake();  // its expiry is a new deadline
  LOG_PLATINUM(LOG_INFO, "Device found: %s (%s)", device->friendly_name.c_str(), device->uuid.c_str());
  bool events = false;
  {
    std::lock_guard lock(m_listenerLock);
    for (CControlPointListener* listener : m_listeners) {
      listener->OnDeviceAdded(device);
      events = listener->WantsEvents(device) || events;
    }
  }
  if (events)
    SubscribeAll(device);
}

void CControlPoint::SubscribeAll(const CUpnpDeviceRef& device) {
  std::vector<CUpnpService*> services;
  CollectServices(*device, services);
  for (CUpnpService* service : services) {
    // The event URL can also be empty because KeepOwnUrls cleared it.
    if (service->EventUrl().empty() || service->EventedVariables().empty())
      continue;
    PostFor(device, [this, device, service](CHttpClient& client) { Subscribe(client, device, *service, false); });
  }
}

// Runs `task` on the device's own worker, which is made at first use. Tasks of one device thus
// share one client and run in turn, and a slow device holds up only itself. False when stopping,
// or when one more worker would exceed kMaxDevices; workers of departed devices count until
// ReapWorkers ends them.
bool CControlPoint::PostFor(const CUpnpDeviceRef& device, DeviceTask task) {
  std::shared_ptr<CWorker> worker;
  {
    std::lock_guard lock(m_lock);
    if (IsQuitting() || (!m_workers.count(device->uuid) && m_workers.size() >= kMaxDevices))
      return false;
    std::shared_ptr<CWorker>& slot = m_workers[device->uuid];
    if (!slot) {
      slot = std::make_shared<CWorker>(device->uuid);
      slot->queue.Start();
    }
    worker = slot;
  }
  // A raw pointer, because a shared_ptr held in the worker's own queue would keep the worker alive
  // through itself. Stop and ReapWorkers stop the queue before they let go of the worker.
  CHttpClient* client = &worker->client;
  return worker->queue.Post([task = std::move(task), client] { task(*client); });
}

// Ends the workers of devices that went away and are no longer subscribed to.
void CControlPoint::ReapWorkers() {
  std::vector<std::shared_ptr<CWorker>> idle;
  {
    std::lock_guard lock(m_lock);
    for (auto it = m_gone.begin(); it != m_gone.end();) {
      const std::string& uuid = *it;
      const bool subscribed = std::any_of(m_subscriptions.begin(), m_subscriptions.end(),
                                          [&](const auto& entry) { return entry.second.device->uuid == uuid; });
      if (subscribed) {
        ++it;
        continue;
      }
      auto worker = m_workers.find(uuid);
      // The device may have come back under the same uuid; its worker then stays and only the
      // m_gone entry goes.
      if (worker != m_workers.end() && !m_devices.count(uuid)) {
        idle.push_back(worker->second);
        m_workers.erase(worker);
      }
      it = m_gone.erase(it);
    }
  }
  for (auto& worker : idle) worker->client.Abort();
  for (auto& worker : idle) worker->queue.Stop();
}

void CControlPoint::NotifyRemoved(const CUpnpDeviceRef& device) {
  LOG_PLATINUM(LOG_INFO, "Device removed: %s", device->uuid.c_str());
  std::lock_guard lock(m_listenerLock);
  for (CControlPointListener* listener : m_listeners) listener->OnDeviceRemoved(device);
}

// Expired devices and their subscriptions leave the tables under m_lock; listeners are told and
// renewals posted after it is released. An expired device is sent no UNSUBSCRIBE.
void CControlPoint::Housekeeping(Clock::time_point now) {
  std::vector<CUpnpDeviceRef> expired;
  std::vector<std::pair<CUpnpDeviceRef, CUpnpService*>> renew;
  {
    std::lock_guard lock(m_lock);
    for (auto it = m_devices.begin(); it != m_devices.end();) {
      if (it->second.expiry <= now) {
        expired.push_back(it->second.device);
        m_gone.insert(it->first);
        it = m_devices.erase(it);
      } else {
        ++it;
      }
    }
    for (auto& [path, sub] : m_subscriptions) {
      if (std::find(expired.begin(), expired.end(), sub.device) == expired.end() && sub.renew_at <= now) {
        renew.emplace_back(sub.device, sub.service);
        sub.renew_at = Clock::time_point::max();  // until the renewal answers
      }
    }
    std::erase_if(m_subscriptions, [&](const auto& entry) {
      return std::find(expired.begin(), expired.end(), entry.second.device) != expired.end();
    });
  }
  for (const auto& device : expired) NotifyRemoved(device);
  for (auto& [device, service] : renew) {
    CUpnpService* target = service;
    if (!PostFor(device, [this, device, target](CHttpClient& client) { Subscribe(client, device, *target, false); })) {
      // No task will run to set a new deadline, so it is set here; otherwise the renewal time
      // would stay at the far end of time and the subscription would lapse.
      std::lock_guard lock(m_lock);
      for (auto& [path, sub] : m_subscriptions) {
        if (sub.service == target)
          sub.renew_at = now + m_options.subscribe_retry;
      }
    }
  }
  ReapWorkers();
}

std::vector<CUpnpDeviceRef> CControlPoint::GetDevices() const {
  std::lock_guard lock(m_lock);
  std::vector<CUpnpDeviceRef> devices;
  for (const auto& [uuid, known] : m_devices) devices.push_back(known.device);
  return devices;
}

CUpnpDeviceRef CControlPoint::FindDevice(const std::string& uuid) const {
  std::lock_guard lock(m_lock);
  auto it = m_devices.find(uuid);
  return it == m_devices.end() ? nullptr : it->second.device;
}

// Handled like a goodbye from the device, so its next announcement brings it back.
void CControlPoint::RemoveDevice(const std::string& uuid) {
  OnByeBye(uuid);
  m_waker.Wake();  // its worker ends at the next pass
}

std::unique_ptr<CSoapAction> CControlPoint::CreateAction(const CUpnpDeviceRef& device,
                                                         const std::string& service_type,
                                                         const std::string& name) const {
  CUpnpService* service = device ? device->FindServiceByType(service_type) : nullptr;
  if (!service)
    return nullptr;
  const CActionDescription* description = nullptr;
  // With a service description the name must be found in it, and the description's spelling is
  // used. Without one the name is taken as given, and only the device can refuse it.
  if (service->HasScpd()) {
    description = service->Description().FindAction(name);
    if (!description)
      return nullptr;
  }
  return std::make_unique<CSoapAction>(service->Type(), description ? description->name : name, description);
}

int CControlPoint::CallAction(const CUpnpDeviceRef& device, CSoapAction& action) {
  CHttpClient client;
  return CallAction(client, device, action);
}

int CControlPoint::CallAction(CHttpClient& client, const CUpnpDeviceRef& device, CSoapAction& action) {
  CUpnpService* service = device ? device->FindServiceByType(action.ServiceType()) : nullptr;
  if (!service)
    return KIT_ERROR_NO_SUCH_ITEM;
  CHttpClient::Request request;
  request.method = "POST";
  request.url = service->ControlUrl();
  request.localAddress = device->local_address;
  request.headers.Set("Content-Type", "text/xml; charset=\"utf-8\"");
  request.headers.Set("SOAPACTION", CSoapWriter::SoapActionHeader(action));
  request.body = CSoapWriter::Request(action);
  request.maxBodyBytes = 16 * 1024 * 1024;
  CHttpClient::Response response;
  int result = Exchange(client, request, response);
  if (result != KIT_SUCCESS)
    return result;
  // Status 500 is let through because a SOAP fault comes with it. The parser reads the fault into
  // `action`, so KIT_FAILURE together with a nonzero ErrorCode is the device's own refusal.
  if (response.status != 200 && response.status != 500)
    return KIT_FAILURE;
  if ((result = CSoapParser::ParseResponse(response.body, action)) != KIT_SUCCESS)
    return result;
  return action.ErrorCode() == 0 ? KIT_SUCCESS : KIT_FAILURE;
}

// KIT_SUCCESS says only that the call is queued. Its outcome goes to the listeners'
// OnActionResponse on the device's worker, with user_data handed through as given.
int CControlPoint::InvokeAction(const CUpnpDeviceRef& device, std::unique_ptr<CSoapAction> action,
                                void* user_data) {
  if (!device || !action)
    return KIT_ERROR_INVALID_PARAMETERS;
  std::shared_ptr<CSoapAction> shared(std::move(action));
  const bool posted = PostFor(device, [this, device, shared, user_data](CHttpClient& client) {
    const int result = CallAction(client, device, *shared);
    std::lock_guard lock(m_listenerLock);
    for (CControlPointListener* listener : m_listeners) listener->OnActionResponse(result, device, *shared, user_data);
  });
  return posted ? KIT_SUCCESS : KIT_ERROR_INVALID_STATE;
}

// The server is set up with port 0, so the real port is known only once it runs; Subscribe starts
// it before it builds this URL.
std::string CControlPoint::CallbackUrl(const std::string& local, const std::string& path) const {
  return vxm::Format("http://%s:%u%s", local.c_str(), static_cast<unsigned>(m_eventServer->BoundAddress().Port()),
                     path.c_str());
}

int CControlPoint::Subscribe(const CUpnpDeviceRef& device, CUpnpService& service, bool cancel) {
  CHttpClient client;
  return Subscribe(client, device, service, cancel);
}

// Subscribes, renews or cancels, depending on `cancel` and on whether the table holds a sid for
// the service: without one it asks with CALLBACK and NT, with one it names the SID alone. m_lock
// is not held during the exchange, so the entry is looked up again by its path afterwards.
int CControlPoint::Subscribe(CHttpClient& client, const CUpnpDeviceRef& device, CUpnpService& service,
                             bool cancel) {
  if (!device || !m_eventServer)
    return KIT_ERROR_INVALID_STATE;
  if (!cancel) {
    std::lock_guard listening(m_eventServerLock);
    if (!m_eventServer->IsRunning()) {
      if (const int result = m_eventServer->Start(); result != KIT_SUCCESS) return result;
    }
  }
  std::string path, sid;
  {
    std::lock_guard lock(m_lock);
    for (const auto& [p, sub] : m_subscriptions) {
      if (sub.service == &service) {
        path = p;
        sid = sub.sid;
      }
    }
    if (cancel && path.empty())
      return KIT_ERROR_NO_SUCH_ITEM;
    if (cancel && sid.empty()) {  // never subscribed: nothing to tell the device
      m_subscriptions.erase(path);
      return KIT_SUCCESS;
    }
    if (!cancel && path.empty()) {
      // Entered before the request goes out, because the first event can arrive ahead of the
      // answer to SUBSCRIBE. While the sid is empty HandleNotify takes any SID on this path, and
      // the renewal time stays out of reach until an answer sets it.
      path = vxm::Format("/evt/%u", m_nextPath++);
      m_subscriptions[path] = CSubscription{device, &service, "", Clock::time_point::max(), 0};
    }
    if (!cancel && sid.empty())
      m_subscriptions[path].next_seq = 0;
  }
  CHttpClient::Request request;
  request.method = cancel ? "UNSUBSCRIBE" : "SUBSCRIBE";
  request.url = service.EventUrl();
  request.localAddress = device->local_address;
  if (sid.empty()) {
    request.headers.Set("CALLBACK", "<" + CallbackUrl(device->local_address, path) + ">");
    request.headers.Set("NT", "upnp:event");
  } else {
    request.headers.Set("SID", sid);
  }
  if (!cancel)
    request.headers.Set("TIMEOUT", vxm::Format("Second-%lld", static_cast<long long>(m_options.subscription_timeout.count())));
  CHttpClient::Response response;
  if (cancel) {
    // The entry goes before the request is sent, so events still under way get 412 and a device
    // that does not answer leaves nothing behind.
    std::lock_guard lock(m_lock);
    m_subscriptions.erase(path);
  }
  int result = Exchange(client, request, response);
  if (cancel)
    return result != KIT_SUCCESS ? result : response.status == 200 ? KIT_SUCCESS : KIT_FAILURE;
  const std::string new_sid = response.headers.GetOr("SID");
  const auto timeout = CEventSubscription::ParseTimeout(response.headers.GetOr("TIMEOUT"), m_options.subscription_timeout,
                                                        std::chrono::seconds(2), std::chrono::seconds(86400));
  if (result != KIT_SUCCESS || response.status != 200 || new_sid.empty()) {
    result = result != KIT_SUCCESS ? result : KIT_FAILURE;
    LOG_PLATINUM(LOG_INFO, "%s at %s failed: %s (%d)", sid.empty() ? "Subscription" : "Renewal", request.url.c_str(),
                 KitResultText(result), response.status);
    {
      std::lock_guard lock(m_lock);
      auto it = m_subscriptions.find(path);
      if (it == m_subscriptions.end())
        return result;
      it->second.sid.clear();
      it->second.next_seq = 0;
      // `sid` is the value from before the request: empty means that a first subscription failed,
      // which waits for its retry time. After a failed renewal the entry's sid is cleared by now,
      // so the nested call below asks as a new subscriber.
      if (sid.empty() || IsQuitting()) {
        // A device still known is tried again later; otherwise the subscription ends.
        if (m_devices.count(device->uuid) && !IsQuitting())
          it->second.renew_at = Clock::now() + m_options.subscribe_retry;
        else
          m_subscriptions.erase(it);
        m_waker.Wake();  // a new deadline, or a subscription less
        return result;
      }
    }
    return Subscribe(client, device, service, false);  // the renewal failed: subscribe afresh
  }
  std::lock_guard lock(m_lock);
  auto it = m_subscriptions.find(path);
  if (it == m_subscriptions.end())
    return KIT_ERROR_INVALID_STATE;  // the device went away meanwhile
  it->second.sid = new_sid;
  // Halfway through the granted time, which leaves room to subscribe again before it lapses: 300 s
  // are renewed after 150.
  it->second.renew_at = Clock::now() + timeout / 2;
  m_waker.Wake();  // the renewal is a new deadline
  return KIT_SUCCESS;
}

int CControlPoint::SetupResponse(const CHttpRequest& request, CHttpResponse& response) {
  if (!request.IsMethod("NOTIFY"))
    return KIT_ERROR_NO_SUCH_ITEM;
  return HandleNotify(request, response);
}

// The path tells which subscription an event belongs to, and the SID must match once it is known;
// otherwise the answer is 412. Listeners are called before the method returns its response, so a
// slow one keeps the device waiting.
int CControlPoint::HandleNotify(const CHttpRequest& request, CHttpResponse& response) {
  CUpnpService* service = nullptr;
  CUpnpDeviceRef keep;  // holds the service while it is used
  CUpnpService::Variables variables;
  if (request.Header("NT") != "upnp:event" || request.Header("NTS") != "upnp:propchange" ||
      !ReadPropertySet(request.Body(), variables)) {
    response.SetStatus(400);
    return KIT_SUCCESS;
  }
  bool gap = false;
  {
    std::lock_guard lock(m_lock);
    auto it = m_subscriptions.find(request.Path());
    if (it == m_subscriptions.end() || (!it->second.sid.empty() && it->second.sid != request.Header("SID"))) {
      response.SetStatus(412);
      return KIT_SUCCESS;
    }
    if (const int status = CheckSeq(it->second, request.Header("SEQ"), gap); status != 0) {
      response.SetStatus(status);
      return KIT_SUCCESS;
    }
    service = it->second.service;
    keep = it->second.device;
  }
  // The event at hand is still delivered. The new subscription makes the device send its full
  // state again, which makes up for what was missed.
  if (gap) {
    LOG_PLATINUM(LOG_INFO, "Missed an event of %s: subscribing afresh", service->EventUrl().c_str());
    PostFor(keep, [this, keep, service](CHttpClient& client) { Resubscribe(client, keep, *service); });
  }
  if (CLastChange::AppliesTo(service->Type())) {
    // Decode is handed this same vector, so the count is taken beforehand and the text is copied:
    // entries it adds are not scanned here and cannot invalidate the text.
    for (size_t i = 0, count = variables.size(); i < count; ++i) {
      if (variables[i].first != "LastChange")
        continue;
      const std::string text = variables[i].second;
      if (!CLastChange::Decode(text, variables))
        LOG_PLATINUM(LOG_INFO, "Unreadable LastChange from %s", service->EventUrl().c_str());
    }
  }
  service->UpdateStateVariables(variables);
  std::lock_guard lock(m_listenerLock);
  for (CControlPointListener* listener : m_listeners) listener->OnEventNotify(*service, variables);
  return KIT_SUCCESS;
}

// The cancel removes the old path and the second call makes a new one, so late events of the old
// subscription get 412. The second call is made whether or not the device accepted the cancel.
void CControlPoint::Resubscribe(CHttpClient& client, const CUpnpDeviceRef& device, CUpnpService& service) {
  Subscribe(client, device, service, true);
  Subscribe(client, device, service, false);
}

// 0 to take the event, else the status to answer without taking it. `gap` is
// set when events were missed.
int CControlPoint::CheckSeq(CSubscription& subscription, const std::string& header, bool& gap) {
  unsigned long long seq = 0;
  if (header.empty() || header.size() > 10 || header.find_first_not_of("0123456789") != std::string::npos ||
      (seq = std::stoull(header)) > 4294967295ULL)
    return 400;
  // After event 4 next_seq is 5: then 5 is taken, 3 is answered with 200 and dropped, and 7 is
  // taken with `gap` set. A 0 is taken at any time and starts the count afresh.
  if (seq != 0 && seq != subscription.next_seq && !subscription.sid.empty()) {
    if (subscription.next_seq != 0 && seq < subscription.next_seq)
      return 200;  // late or repeated: already seen
    gap = true;
  }
  // After 4294967295 the count goes on at 1, since 0 marks the first event of a subscription.
  subscription.next_seq = seq >= 4294967295ULL ? 1 : seq + 1;
  return 0;
}
