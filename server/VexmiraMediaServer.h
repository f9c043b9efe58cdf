#pragma once
// The server program object: Start brings up the device definitions, the
// worker threads, the renderer listener, the control point and one MediaServer
// device per local address (consecutive ports from the configured one, each
// with the UUID kept for its address and port), then follows address changes:
// an address that appears gets its device within seconds, one that goes loses
// it (CServerAddressPlan). Stop takes everything down in a fixed order, what
// uses a thread before that thread. Start and Stop run on one thread, Stop
// only after Start.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/devices/ServerEndpoints.h"
#include "kit/NetworkInterfaces.h"

class CControlPoint;
class CDBMediaServer;
class CDBMediaServerListener;
class CDevices;
class CNetworkWatcher;
class CSleepInhibitor;
class CWorkerThreads;

class CVexmiraMediaServer {
public:
  static constexpr const char* kDefaultName = "Vexmira Media";
  static constexpr int kDefaultPort = CServerEndpoints::kDefaultPort;

  CVexmiraMediaServer();
  ~CVexmiraMediaServer();
  CVexmiraMediaServer(const CVexmiraMediaServer&) = delete;
  CVexmiraMediaServer& operator=(const CVexmiraMediaServer&) = delete;

  // True when the server runs; false after a logged failure (what started keeps running).
  bool Start();
  void Stop();
  // Raises ContainerUpdateIDs and SystemUpdateID for the queued folders (indexes 7 and 8).
  void WatchMutexCallback(int index);
  // Re-announces every device (after a resume from sleep).
  void ResendAdvertisements();

  // "Windows, UPnP/1.0 DLNADOC/1.50, Vexmira Media Server/<version>".
  static std::string DefaultServerHeader();
  // The hosted devices' description URLs, in address order (tests, logs).
  std::vector<std::string> DescriptionUrls() const;

private:
  bool StartWorkerThreads();
  void StopDevices();
  bool AddServers(const std::vector<std::string>& addresses);
  // The device on `address`:`port`, started; null after a logged failure.
  std::shared_ptr<CDBMediaServer> StartServer(const std::string& address, int port);
  // Brings the devices in line with the listed addresses (the watcher's thread).
  void FollowAddresses();
  void StartAddedServer(const CNetworkInterface& entry, int port);
  template <typename F>
  void ForEachServer(F&& action);

  std::unique_ptr<CDevices> m_pDevices;
  std::unique_ptr<CWorkerThreads> m_pThreads;
  std::unique_ptr<CDBMediaServerListener> m_pListener;
  std::unique_ptr<CControlPoint> m_CtrlPoint;
  std::unique_ptr<CSleepInhibitor> m_pSleepInhibitor;  // outlives the servers that hold it
  // Guards m_Servers against the callbacks while Start or the watcher changes it.
  mutable std::mutex m_serversLock;
  std::vector<std::shared_ptr<CDBMediaServer>> m_Servers;
  std::string m_name;  // the friendly name and first port the start read
  int m_port = kDefaultPort;
  std::unique_ptr<CNetworkWatcher> m_pNetworkWatcher;  // stops before the devices
  bool m_updateIdsUnstored = false;  // the watcher's last deletes of sent update IDs failed
};
