#include "server/VexmiraMediaServer.h"

#include <sys/utsname.h>

#include <chrono>
#include <cstdlib>
#include <set>

#include "core/db/DB.h"
#include "core/db/DBBusyWait.h"
#include "core/db/DBConfig.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBHelper.h"
#include "core/db/DBStoreCheck.h"
#include "core/db/DBWriteTransaction.h"
#include "core/devices/DBMediaServerListener.h"
#include "core/devices/Devices.h"
#include "core/devices/ThreadStreamingStatus.h"
#include "core/devices/ThreadTranscoders.h"
#include "core/devices/ThreadTranscodingFolderSize.h"
#include "core/devices/Transcoder.h"
#include "core/info/ImageHelper.h"
#include "core/info/ThreadDownloadImage.h"
#include "core/info/ThreadProcessOnlineQueue.h"
#include "core/scan/ThreadWatchMutex.h"
#include "core/scan/WorkerThreads.h"
#include "kit/ControlPoint.h"
#include "kit/Downloader.h"
#include "kit/LogManager.h"
#include "kit/NetworkInterfaces.h"
#include "kit/NetworkWatcher.h"
#include "kit/Result.h"
#include "platform/SleepInhibitor.h"
#include "server/DBMediaServer.h"
#include "server/ServerAddressPlan.h"

#define VXM_START_FAILED(...)             \
  do {                                    \
    LOG_VXMM(LOG_SEVERE, __VA_ARGS__);    \
    return false;                         \
  } while (0)

namespace {

// How long the stop lets a database wait go on.
constexpr int kStopDatabaseGraceMs = 2000;
// Ports a new address tries before it goes without a device.
constexpr int kPortTries = 8;

void TriggerChange(int index) {
  CThreadWatchMutex::TriggerMutex(index);
}

// Seconds from the environment (tests and benchmarks shorten the HTTP
// server's stall limit); `fallback` when unset or not positive.
std::chrono::milliseconds SecondsFromEnvironment(const char* name, std::chrono::milliseconds fallback) {
  const char* text = std::getenv(name);
  const long seconds = text ? std::strtol(text, nullptr, 10) : 0;
  return seconds > 0 ? std::chrono::milliseconds(seconds * 1000L) : fallback;
}

}  // namespace

CVexmiraMediaServer::CVexmiraMediaServer() = default;

CVexmiraMediaServer::~CVexmiraMediaServer() {
  std::lock_guard lock(m_serversLock);
  m_Servers.clear();
}

// The system it runs on first ("Linux/6.1.0"), then the UPnP, DLNA and product
// tokens that devices match on.
std::string CVexmiraMediaServer::DefaultServerHeader() {
  utsname system{};
  const std::string os = uname(&system) == 0 ? std::string(system.sysname) + "/" + system.release : "Linux";
  return os + ", UPnP/1.0 DLNADOC/1.50, Vexmira Media Server/" + CDBFuncs::GetFileVersion();
}

bool CVexmiraMediaServer::Start() {
  CDB* db = CDB::GetDB(true);
  CDBHelper* helper = CDBHelper::GetDB(true);
  if (!db || !db->IsOpen() || !helper || !helper->IsOpen())
    return false;
  m_pDevices = std::make_unique<CDevices>();
  if (!m_pDevices->Loaded)
    VXM_START_FAILED("Failed to load and parse the devices definition file!");
  CDBConfig* config = CDBConfig::GetDB(true, false);
  if (config && config->IsOpen())
    CImageHelper::SetThumbnailSize(config->GetThumbnailSize());
  if (!StartWorkerThreads())
    return false;
  m_pListener = std::make_unique<CDBMediaServerListener>(*m_pDevices, true);
  const std::string serverHeader = DefaultServerHeader();
  CDownloader::SetDefaultUserAgent(serverHeader);

  m_name = kDefaultName;
  m_port = kDefaultPort;
  if (config && config->IsOpen())
    config->GetServerNameAndPort(m_name, m_port);
  std::vector<std::string> addresses;
  if (CNetworkInterfaces::GetIPAddresses(addresses) != 0)
    VXM_START_FAILED("No network cards found or accessible!");

  CControlPoint::Options options;
  options.user_agent = serverHeader;
  // One search at the start: renderers that come later announce themselves,
  // and a repeated search would wake every SSDP thread on the network.
  options.search_repeat = std::chrono::milliseconds(0);
  m_CtrlPoint = std::make_unique<CControlPoint>(options);
  m_CtrlPoint->AddListener(m_pListener.get());
  if (!AddServers(addresses))
    return false;
  if (m_CtrlPoint->Start() != KIT_SUCCESS && !addresses.empty())
    VXM_START_FAILED("Failed to start the control point!");
  helper->ClearUpdateIDs();
  // A change may fall between the listing above and the watcher's start: it looks once at once.
  CNetworkWatcher::Options watch;
  watch.lookAtStart = true;
  m_pNetworkWatcher = std::make_unique<CNetworkWatcher>([this] { FollowAddresses(); }, watch);
  if (m_pNetworkWatcher->Start() != KIT_SUCCESS)
    LOG_VXMM(LOG_WARNING, "Network changes are not followed: devices stay on the addresses of the start");
  return true;
}

bool CVexmiraMediaServer::AddServers(const std::vector<std::string>& addresses) {
  int port = m_port;
  for (const std::string& address : addresses) {
    if (port < 1 || port > 65535)
      VXM_START_FAILED("No port left for %s", address.c_str());
    std::shared_ptr<CDBMediaServer> server = StartServer(address, port);
    if (!server)
      return false;
    std::lock_guard lock(m_serversLock);
    m_Servers.push_back(std::move(server));
    ++port;
  }
  return true;
}

std::shared_ptr<CDBMediaServer> CVexmiraMediaServer::StartServer(const std::string& address, int port) {
  CDBConfig* config = CDBConfig::GetDB(true, false);
  const std::string uuid = config && config->IsOpen() ? config->GetServerID(address, port) : "";
  if (uuid.empty()) {
    LOG_VXMM(LOG_SEVERE, "No server id for %s:%d", address.c_str(), port);
    return nullptr;
  }
  CDBMediaServer::Options options;
  options.addresses = {address};
  options.port = static_cast<uint16_t>(port);
  options.server_header = DefaultServerHeader();
  options.http.stallLimit = SecondsFromEnvironment("VXM_STALL_LIMIT_SECONDS", options.http.stallLimit);
  auto server = std::make_shared<CDBMediaServer>(options, *m_pDevices, m_name, uuid);
  server->SetScheduler(m_pThreads ? m_pThreads->Scheduler() : nullptr);
  if (m_pThreads) server->SetStreamingWaker(m_pThreads->Waker(CQueueWakers::kStreaming));
  if (!m_pSleepInhibitor)
    m_pSleepInhibitor = std::make_unique<CSleepInhibitor>("VexmiraMediaServer", "Streaming media to a device");
  server->SetSleepInhibitor(m_pSleepInhibitor.get());
  if (m_pThreads && m_pThreads->Watcher())
    server->SetChangeSignal(TriggerChange);
  m_pListener->IgnoreDevice(uuid);
  if (int result = server->Start(); result != KIT_SUCCESS) {
    LOG_VXMM(LOG_SEVERE, "Failed to start server %s on %s:%d: %d", uuid.c_str(), address.c_str(), port, result);
    return nullptr;
  }
  LOG_VXMM(LOG_INFO, "Adding server %s on IP %s:%d", uuid.c_str(), address.c_str(), port);
  return server;
}

void CVexmiraMediaServer::FollowAddresses() {
  std::vector<CNetworkInterface> listed;
  if (CNetworkInterfaces::List(listed, false) == 0) {
    std::vector<std::shared_ptr<CDBMediaServer>> servers;
    {
      std::lock_guard lock(m_serversLock);
      servers = m_Servers;
    }
    std::vector<CServerAddressPlan::SHosted> hosted;
    for (const auto& server : servers)
      hosted.push_back({server->Interfaces().empty() ? CNetworkInterface{} : server->Interfaces().front(),
                        static_cast<int>(server->Port())});
    const CServerAddressPlan plan = CServerAddressPlan::Make(hosted, listed, m_port);
    for (const size_t i : plan.remove) {
      const std::shared_ptr<CDBMediaServer>& server = servers[i];
      {
        std::lock_guard lock(m_serversLock);
        std::erase(m_Servers, server);
      }
      LOG_VXMM(LOG_INFO, "Removing server %s on IP %s:%d", server->uuid.c_str(), hosted[i].entry.address.c_str(),
               hosted[i].port);
      server->Stop();
    }
    for (const CServerAddressPlan::SAdd& add : plan.add) StartAddedServer(add.entry, add.port);
  }
  // The watcher holds no connection between changes.
  CDB::CloseDB(false);
  CDBHelper::CloseDB(false);
  CDBConfig::CloseDB(false);
}

// A device for a new address on `port`, else on the next free ports (another
// program may hold one on that address).
void CVexmiraMediaServer::StartAddedServer(const CNetworkInterface& entry, int port) {
  std::set<int> taken;
  {
    std::lock_guard lock(m_serversLock);
    for (const auto& server : m_Servers) taken.insert(server->Port());
  }
  for (int tries = 0; port != 0 && tries < kPortTries; ++tries) {
    if (std::shared_ptr<CDBMediaServer> server = StartServer(entry.address, port)) {
      std::lock_guard lock(m_serversLock);
      m_Servers.push_back(std::move(server));
      return;
    }
    taken.insert(port);
    port = CServerAddressPlan::FreePort(taken, m_port);
  }
  LOG_VXMM(LOG_SEVERE, "No server on IP %s: no port could be taken", entry.address.c_str());
}

// The worker threads start in this order: criteria queue, transcoding
// scheduler, file queue, event watcher, folder queue, folder watching,
// streaming status, transcoding folder, online queue.
bool CVexmiraMediaServer::StartWorkerThreads() {
  using EThread = CWorkerThreads::EThread;
  static constexpr CWorkerThreads::SStep kOrder[] = {
      {EThread::kCriteria, "Failed to start file criteria queue thread!"},
      {EThread::kTranscoders, "Failed to start transcoders thread!"},
      {EThread::kFileQueue, "Failed to start file queue thread!"},
      {EThread::kWatcher, "Failed to start mutex watching thread!"},
      {EThread::kFolderQueue, "Failed to start folder processing thread!"},
      {EThread::kFolderWatcher, "Failed to start folder update thread!"},
      {EThread::kStreamingStatus, "Failed to start streaming status thread!"},
      {EThread::kTranscodingFolder, "Failed to start transcoding size thread!"},
      {EThread::kOnlineQueue, "Failed to start online queue thread!"},
  };
  if (!m_pThreads) {
    m_pThreads = std::make_unique<CWorkerThreads>(true, *m_pDevices, [this] {
      return std::make_unique<CThreadWatchMutex>([this](int index) { WatchMutexCallback(index); });
    });
  }
  return m_pThreads->Start(kOrder);
}

// Stop order: the scheduler and the file queue are told first (their ffmpeg
// runs end meanwhile), the online queue stops; then the devices and the
// control point (no request reaches the scheduler or the file queue any more,
// streams end); then the worker threads, each after those that hand it work.
// Walks or file threads left behind blocked in the kernel (a dead network
// mount) keep the worker threads' objects, the device definitions and the
// database connections until the process ends.
void CVexmiraMediaServer::Stop() {
  m_pNetworkWatcher.reset();  // no device comes or goes from here on
  // No thread keeps the stop waiting on a database lock beyond a short grace.
  CDBBusyWait::BeginStop(std::chrono::milliseconds(kStopDatabaseGraceMs));
  if (m_pThreads) m_pThreads->BeginStop();
  StopDevices();
  bool leftBehind = false;
  if (m_pThreads) {
    m_pThreads->Stop();
    leftBehind = m_pThreads->LeftBehind();
    if (leftBehind)
      static_cast<void>(m_pThreads.release());
    else
      m_pThreads.reset();
  }
  if (leftBehind) {
    static_cast<void>(m_pDevices.release());
    return;
  }
  m_pDevices.reset();
  CDB::CloseDB(true);
  CDBHelper::CloseDB(true);
  CDBConfig::CloseDB(true);
}

void CVexmiraMediaServer::StopDevices() {
  if (m_CtrlPoint && m_pListener)
    m_CtrlPoint->RemoveListener(m_pListener.get());
  if (m_CtrlPoint)
    m_CtrlPoint->Stop();
  ForEachServer([](CDBMediaServer& server) {
    server.Stop();
    server.FinishStreamRecords();
  });
  m_pListener.reset();
  // Icon downloads store into the databases, which the stop closes last.
  if (!CThreadDownloadImage::WaitForRunning(9000)) LOG_VXMM(LOG_WARNING, "Device icon downloads still running");
}

template <typename F>
void CVexmiraMediaServer::ForEachServer(F&& action) {
  std::vector<std::shared_ptr<CDBMediaServer>> servers;
  {
    std::lock_guard lock(m_serversLock);
    servers = m_Servers;
  }
  for (const auto& server : servers) action(*server);
}

std::vector<std::string> CVexmiraMediaServer::DescriptionUrls() const {
  std::lock_guard lock(m_serversLock);
  std::vector<std::string> urls;
  for (const auto& server : m_Servers) {
    if (!server->Interfaces().empty())
      urls.push_back(server->DescriptionUrl(server->Interfaces().front().address));
  }
  return urls;
}

void CVexmiraMediaServer::ResendAdvertisements() {
  ForEachServer([](CDBMediaServer& server) { server.ResendServerAdvertisment(); });
}

void CVexmiraMediaServer::WatchMutexCallback(int index) {
  if (index != 7 && index != 8)
    return;
  // The manager's event: what it queued (a conversion, a lookup) is looked at now.
  if (index == 7 && m_pThreads) m_pThreads->WakeQueues();
  CDB* db = CDB::GetDB(true);
  CDBHelper* helper = CDBHelper::GetDB(true);
  if (db && db->IsOpen() && helper && helper->IsOpen()) {
    std::vector<int64_t> ids;
    helper->GetUpdateIDs(ids);
    // While the deletes fail (a full disk) the first failure is told, not every one.
    const CDBStoreCheck check;
    {
      // One write for all: each delete alone would wait for the writer of the
      // moment (the criteria thread's batch) and wake on every commit meanwhile.
      const CDBQuietFailures quietAround(m_updateIdsUnstored);  // its begin and end too
      CDBWriteTransaction transaction(helper->Handle(), "updateids");
      for (int64_t id : ids) {
        const CDBQuietFailures quiet(!check.Stored());
        helper->DeleteUpdateID(id);
      }
      const CDBQuietFailures quiet(!check.Stored());
      if (transaction.IsOpen()) transaction.Commit();
    }
    for (int64_t id : ids) {
      if (id <= 0)
        continue;
      std::string objectId;
      db->GetFolderObjectID(id, objectId);
      ForEachServer([&](CDBMediaServer& server) {
        CUpnpService* service = server.FindServiceById(CDBMediaServer::kContentDirectoryId);
        if (!service)
          return;
        LOG_VXMM(LOG_FINER, "ContainerUpdateID: %s", objectId.c_str());
        service->IncStateVariable("SystemUpdateID");
        std::string update;
        service->GetStateVariableValue("SystemUpdateID", update);
        service->SetStateVariable("ContainerUpdateIDs", objectId + "," + update);
      });
    }
    m_updateIdsUnstored = !check.Stored();
  }
  CDB::CloseDB(false);
  CDBHelper::CloseDB(false);
}
