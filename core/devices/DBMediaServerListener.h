#pragma once
// Records every UPnP device the control point finds that offers a renderer or
// media-server service in the Devices table (address, MAC, UUID, identity, the
// matching device definition, the new-device defaults) and fetches its icon as
// the row's thumbnail. Keeps the transport actions a renderer announces in
// ActionsMask. Called on the control point's threads, several at once; each
// call uses and releases that thread's configuration connection.
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "kit/ControlPointListener.h"

class CDevices;
class CDBConfig;
class CDBDevice;

class CDBMediaServerListener : public CControlPointListener {
public:
  // Starts an icon download of (URL, device row id); returns 0 when started.
  using IconFetcher = std::function<int(const std::string& url, int64_t deviceId)>;

  // `devices` must outlive the listener. `server`: the server program's
  // side. Both sides record renderers only.
  CDBMediaServerListener(CDevices& devices, bool server);
  ~CDBMediaServerListener() override;

  int OnDeviceAdded(const CUpnpDeviceRef& device) override;
  int OnDeviceRemoved(const CUpnpDeviceRef& device) override;
  int OnActionResponse(int result, const CUpnpDeviceRef& device, CSoapAction& action, void* userData) override;
  int OnEventNotify(CUpnpService& service, const std::vector<std::pair<std::string, std::string>>& variables) override;
  // Only a renderer's AVTransport events are read: neither this program's own
  // devices nor a device without that service are subscribed to for this listener.
  bool WantsEvents(const CUpnpDeviceRef& device) override;

  // A device of this program (by UUID) that is never recorded as a client.
  void IgnoreDevice(const std::string& uuid);
  // Replaces the icon downloads (tests).
  void SetIconFetcher(IconFetcher fetcher) { m_fetchIcon = std::move(fetcher); }
  // Told when the device list changed (the manager's views); empty in the server.
  void SetDevicesChanged(std::function<void()> notify) { m_devicesChanged = std::move(notify); }

  // The host of an "http://host[:port]/..." URL; "" for anything else.
  static std::string UrlHost(const std::string& url);
  // The ActionsMask bits a CurrentTransportActions value adds.
  static int ActionBits(const std::string& actions);
  // Adds the Devices row of a device first met at `address` (with `mac` and
  // the definition `definition` when known), with the access and parental
  // level new devices get; its id, 0 or less on failure.
  static int64_t AddDeviceRow(CDBConfig& config, const CUpnpDevice& device, const std::string& address,
                              const std::string& mac, const std::string& definition);

private:
  void RecordDevice(const CUpnpDevice& device, const std::string& address);
  bool RefreshRow(CDBDevice& row, const CUpnpDevice& device) const;
  void FetchIcon(const CUpnpDevice& device, const std::string& address, int64_t rowId);
  void NotifyChanged();

  CDevices& m_devices;
  const bool m_server;
  IconFetcher m_fetchIcon;
  std::function<void()> m_devicesChanged;
  std::mutex m_ignoredLock;  // guards m_ignored
  std::set<std::string> m_ignored;
};
