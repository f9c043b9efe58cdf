#pragma once
// The server program object: Start brings up the device definitions, the
// worker threads, the renderer listener, the control point and one MediaServer
// device per local address (consecutive ports from the configured one, each
// with the UUID kept for its address and port); Stop takes everything down in
// a fixed order, what uses a thread before that thread. Start and Stop run on
// one thread, Stop only after Start.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/devices/ServerEndpoints.h"

class CControlPoint;
class CDBMediaServer;
class CDBMediaServerListener;
class CDevices;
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
  bool AddServers(const std::vector<std::string>& addresses, const std::string& name, int port);
  template <typename F>
  void ForEachServer(F&& action);

  std::unique_ptr<CDevices> m_pDevices;
  std::unique_ptr<CWorkerThreads> m_pThreads;
  std::unique_ptr<CDBMediaServerListener> m_pListener;
  std::unique_ptr<CControlPoint> m_CtrlPoint;
  std::unique_ptr<CSleepInhibitor> m_pSleepInhibitor;  // outlives the servers that hold it
  mutable std::mutex m_serversLock;  // guards m_Servers against the callbacks while Start appends
  std::vector<std::shared_ptr<CDBMediaServer>> m_Servers;
  bool m_updateIdsUnstored = false;  // the watcher's last deletes of sent update IDs failed
};
