/*
 * Turns what the UPnP control point reports into rows of the Devices table. An added device passes
 * the service, renderer and own-UUID tests, then RecordDevice looks for its row and either
 * completes it through RefreshRow or inserts one through AddDeviceRow; both ways can end in
 * FetchIcon, which needs the row's id. A transport event finds its row by UUID and widens
 * ActionsMask. The set of ignored UUIDs is shared between threads under its lock, while each
 * database call opens its own CConfigScope. The device and event callbacks return KIT_SUCCESS even
 * when nothing could be stored.
 */
#include "core/devices/DBMediaServerListener.h"

#include <memory>

#include "common/StringUtils.h"
#include "core/db/DBConfig.h"
#include "core/db/DBDevice.h"
#include "core/devices/Devices.h"
#include "core/info/ThreadDownloadImage.h"
#include "kit/LogManager.h"
#include "kit/Result.h"

namespace {

constexpr const char* kServiceIds[] = {
    "urn:upnp-org:serviceId:RenderingControl", "urn:upnp-org:serviceId:ConnectionManager",
    "urn:upnp-org:serviceId:AVTransport", "urn:upnp-org:serviceId:ContentDirectory"};
constexpr const char* kAVTransportId = "urn:upnp-org:serviceId:AVTransport";

// Depth first: the device's own services, then each embedded device by the same test, so a
// renderer nested below a root device is found at whatever depth it sits.
bool OffersService(const CUpnpDevice& device, const char* id) {
  if (device.FindServiceById(id))
    return true;
  for (const auto& embedded : device.EmbeddedDevices()) {
    if (OffersService(*embedded, id))
      return true;
  }
  return false;
}

bool IsTaken(const CUpnpDevice& device) {
  for (const char* id : kServiceIds) {
    if (OffersService(device, id))
      return true;
  }
  return false;
}

// A device that plays: it has a transport or a rendering control, not only
// the directory and connection services of a media server.
bool IsRenderer(const CUpnpDevice& device) {
  return OffersService(device, "urn:upnp-org:serviceId:AVTransport") ||
         OffersService(device, "urn:upnp-org:serviceId:RenderingControl");
}

// Fills an empty text from the device; true when it changed.
bool Fill(std::string& column, const std::string& value) {
  // A stored text wins over an announced one, and an empty announcement changes nothing, so
  // repeated announcements cause no needless row update.
  if (!column.empty() || value.empty())
    return false;
  column = value;
  return true;
}

int StartDownload(const std::string& url, int64_t deviceId) {
  auto* thread = new CThreadDownloadImage(url, deviceId);
  // From a successful start on, the thread object owns itself and may already be gone, so the
  // pointer must not be touched after this except when the start failed.
  const int result = thread->Start();
  if (result != 0)
    delete thread;  // never ran, so it did not delete itself
  return result;
}

// The configuration connection of the calling thread, released at scope end.
class CConfigScope {
public:
  explicit CConfigScope(bool server) : m_db(CDBConfig::GetDB(server, false)) {}
  // Runs on every way out of the scope, early returns and continues included, and also when Get
  // gave null. The pointer from Get must not be kept beyond the scope.
  ~CConfigScope() { CDBConfig::CloseDB(false); }
  CDBConfig* Get() const { return m_db && m_db->IsOpen() ? m_db : nullptr; }

private:
  CDBConfig* m_db;
};

}  // namespace

CDBMediaServerListener::CDBMediaServerListener(CDevices& devices, bool server)
    : m_devices(devices), m_server(server), m_fetchIcon(StartDownload) {}

CDBMediaServerListener::~CDBMediaServerListener() { CDBConfig::CloseDB(false); }

std::string CDBMediaServerListener::UrlHost(const std::string& url) {
  constexpr std::string_view kScheme = "http://";
  // A URL that is nothing but the scheme, or has another scheme such as https, has no host here
  // and gives an empty text.
  if (url.size() <= kScheme.size() || !vxm::EqualsNoCase(url.substr(0, kScheme.size()), kScheme))
    return "";
  const size_t start = kScheme.size();
  // The host ends at the port, path, query or fragment, whichever comes first, or at the end of
  // the text. With host tv and port 8080, start is 7, the colon is found at 9 and the result is
  // "tv".
  const size_t end = url.find_first_of(":/?#", start);
  std::string host = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (host.find('@') != std::string::npos)
    return "";  // user information is no part of a device's URL
  return host;
}

int CDBMediaServerListener::ActionBits(const std::string& actions) {
  static constexpr struct {
    const char* name;
    // The bits of PLAY include the one of STOP: "Play" alone gives 5, "Pause, Stop" gives 2 | 4 =
    // 6, and all three give 7. A name not in the table, such as "Seek", adds nothing.
    int bits;
  } kBits[] = {{"PLAY", 5}, {"PAUSE", 2}, {"STOP", 4}};
  int mask = 0;
  for (const std::string& item : vxm::Split(actions, ',')) {
    const std::string name = vxm::Trim(item);
    for (const auto& entry : kBits) {
      if (vxm::EqualsNoCase(name, entry.name))
        mask |= entry.bits;
    }
  }
  return mask;
}

// Works for announcements and subscriptions tested afterwards; a row recorded before the call
// stays. Adding the same UUID twice is harmless, as the set keeps one.
void CDBMediaServerListener::IgnoreDevice(const std::string& uuid) {
  std::lock_guard lock(m_ignoredLock);
  m_ignored.insert(uuid);
}

int CDBMediaServerListener::OnDeviceAdded(const CUpnpDeviceRef& device) {
  if (!device || !IsTaken(*device))
    return KIT_SUCCESS;
  // The list is of client devices: a media server (ours on every interface,
  // or another) is none.
  if (!IsRenderer(*device))
    return KIT_SUCCESS;
  {
    // Our own devices are no clients; recorded by address they would take
    // over the row of a client on this machine.
    std::lock_guard lock(m_ignoredLock);
    if (m_ignored.count(device->uuid))
      return KIT_SUCCESS;
  }
  // The lock is released by now, so the address lookup and the database work below do not hold up
  // other threads that test or extend the ignored set.
  const std::string address = UrlHost(device->description_url);
  RecordDevice(*device, address);
  NotifyChanged();
  return KIT_SUCCESS;
}

bool CDBMediaServerListener::RefreshRow(CDBDevice& row, const CUpnpDevice& device) const {
  // The results are joined with |= and not with ||, because || would skip the remaining Fill calls
  // once one column had changed.
  bool changed = Fill(row.DeviceUUID, device.uuid);
  changed |= Fill(row.DeviceManufacturer, device.manufacturer);
  changed |= Fill(row.DeviceModel, device.model_name);
  // "Default Device" counts as a placeholder and gives way to the announced name. The last test
  // keeps a device that really announces that same text from being rewritten each time.
  if (!device.friendly_name.empty() &&
      (row.DeviceFriendlyName.empty() || vxm::EqualsNoCase(row.DeviceFriendlyName, "Default Device")) &&
      row.DeviceFriendlyName != device.friendly_name) {
    row.DeviceFriendlyName = device.friendly_name;
    changed = true;
  }
  LOG_VXMM(LOG_INFO, "Device definition: %s", row.DeviceDefinition.c_str());
  // A static row keeps its definition unless that is still "0"; other rows are matched again at
  // each announcement. This must follow the fills above, since the match uses the row's model and
  // name, which may have been empty until then.
  if ((row.DeviceDefinition == "0" || !row.StaticDevice) &&
      (!row.DeviceModel.empty() || !row.DeviceFriendlyName.empty())) {
    const std::string definition = m_devices.GetDeviceModelName(row.DeviceModel, row.DeviceFriendlyName);
    if (!vxm::EqualsNoCase(definition, row.DeviceDefinition)) {
      row.DeviceDefinition = definition;
      changed = true;
    }
  }
  return changed;
}

// Without an open configuration connection nothing is recorded, and the caller still notifies. The
// scope is declared first so that the connection outlives the row object read through it.
void CDBMediaServerListener::RecordDevice(const CUpnpDevice& device, const std::string& address) {
  CConfigScope scope(m_server);
  CDBConfig* config = scope.Get();
  if (!config)
    return;
  const std::string mac = m_devices.GetMAC(device.local_address, address);
  // Stays empty when the device announces neither model nor name; AddDeviceRow then leaves the
  // definition a new CDBDevice starts with.
  std::string hint;
  if (!device.model_name.empty() || !device.friendly_name.empty())
    hint = m_devices.GetDeviceModelName(device.model_name, device.friendly_name);
  std::unique_ptr<CDBDevice> row;
  if (config->GetDeviceDB(address, mac, device.uuid, row, hint) && row) {
    if (RefreshRow(*row, device))
      config->UpdateDevice(*row);
    // Tested even when no column changed, so a known device whose picture is missing gets another
    // try at its next announcement.
    if (row->ThumbnailID < 1)
      FetchIcon(device, address, row->ID);
    return;
  }
  // Only a stored row has an id above 0, and the download needs that id to know whose thumbnail it
  // fetches.
  if (const int64_t id = AddDeviceRow(*config, device, address, mac, hint); id > 0)
    FetchIcon(device, address, id);
}

int64_t CDBMediaServerListener::AddDeviceRow(CDBConfig& config, const CUpnpDevice& device, const std::string& address,
                                             const std::string& mac, const std::string& definition) {
  // Starting values in case GetAllowConnection leaves them alone: access allowed, parental level
  // 0.
  bool allow = true;
  int parental = 0;
  config.GetAllowConnection(allow, parental);
  CDBDevice fresh;
  fresh.IPAddress = address;
  fresh.MACAddress = mac;
  fresh.DeviceUUID = device.uuid;
  fresh.DeviceManufacturer = device.manufacturer;
  fresh.DeviceModel = device.model_name;
  fresh.DeviceFriendlyName = device.friendly_name;
  fresh.DeviceAccess = allow;
  fresh.DeviceRating = parental;
  if (!definition.empty())
    fresh.DeviceDefinition = definition;
  return config.AddDevice(fresh);
}

void CDBMediaServerListener::FetchIcon(const CUpnpDevice& device, const std::string& address, int64_t rowId) {
  const std::string url = device.GetIconUrl();
  if (url.empty())
    return;
  const std::string host = UrlHost(url);
  // The comparison is exact, so a device recorded with an empty address gets no icon: an empty
  // host is refused first, and any other differs from it.
  if (host.empty() || host != address) {
    // Only the host that announced the device is asked for its picture.
    LOG_VXMM(LOG_WARNING, "Icon of %s not on its own host: %s", device.uuid.c_str(), url.c_str());
    return;
  }
  // A failed start is only logged; the row is kept without its thumbnail.
  if (m_fetchIcon(url, rowId) != 0)
    LOG_VXMM(LOG_SEVERE, "Failed to start downloading thread for url: %s", url.c_str());
}

void CDBMediaServerListener::NotifyChanged() {
  // Calling an empty std::function would throw, and the server side sets none. The callback runs
  // on the calling thread, before the listener method returns.
  if (m_devicesChanged)
    m_devicesChanged();
}

// The row stays in the table, since a client that has gone may come back; only the views are told.
// The device may be null here.
int CDBMediaServerListener::OnDeviceRemoved(const CUpnpDeviceRef& device) {
  LOG_VXMM(LOG_INFO, "Removed: %s", device ? device->uuid.c_str() : "");
  NotifyChanged();
  return KIT_SUCCESS;
}

int CDBMediaServerListener::OnActionResponse(int result, const CUpnpDeviceRef& device, CSoapAction& action,
                                             void*) {
  const char* name = action.Name().c_str();
  const bool known = device != nullptr;
  const char* uuid = known ? device->uuid.c_str() : "";
  // An action can be delivered and still be refused by the device, so a SOAP error code counts as
  // a failure even when the result is KIT_SUCCESS.
  const bool failed = result != KIT_SUCCESS || action.ErrorCode() != 0;
  if (failed && known)
    LOG_VXMM(LOG_SEVERE, "%s (%s): %d: %s", name, uuid, action.ErrorCode(), action.ErrorDescription().c_str());
  else if (failed)
    LOG_VXMM(LOG_SEVERE, "%s: %d: %s (NO SERVICE)", name, action.ErrorCode(), action.ErrorDescription().c_str());
  else if (known)
    LOG_VXMM(LOG_INFO, "%s (%s)", name, uuid);
  else
    LOG_VXMM(LOG_WARNING, "%s (NO SERVICE)", name);
  return KIT_SUCCESS;
}

bool CDBMediaServerListener::WantsEvents(const CUpnpDeviceRef& device) {
  // The service tree is searched before the lock is taken, which keeps the locked part down to one
  // set lookup.
  if (!device || !OffersService(*device, kAVTransportId)) return false;
  std::lock_guard lock(m_ignoredLock);
  return m_ignored.count(device->uuid) == 0;
}

int CDBMediaServerListener::OnEventNotify(CUpnpService& service,
                                          const std::vector<std::pair<std::string, std::string>>& variables) {
  if (service.Id().empty() || !vxm::EqualsNoCase(service.Id(), kAVTransportId))
    return KIT_SUCCESS;
  if (variables.empty()) {
    LOG_VXMM(LOG_SEVERE, "Vars not found!");
    return KIT_SUCCESS;
  }
  const CUpnpDevice* owner = service.Device();
  for (const auto& [name, value] : variables) {
    LOG_VXMM(LOG_FINER, "Processing statevar: %s", name.c_str());
    // An empty action list is skipped and so leaves the stored mask as it was, as does an event
    // whose service has no device.
    if (!vxm::EqualsNoCase(name, "CurrentTransportActions") || value.empty() || !owner)
      continue;
    CConfigScope scope(m_server);
    std::unique_ptr<CDBDevice> row;
    if (!scope.Get() || !scope.Get()->GetDeviceByUUID(owner->uuid, row) || !row)
      continue;
    for (const std::string& item : vxm::Split(value, ','))
      LOG_VXMM(LOG_INFO, "%s: %s", owner->uuid.c_str(), vxm::Trim(item).c_str());
    // Bits are added and not replaced: a stored 5 and the value "Pause" give 7. An action missing
    // from a later event therefore keeps its bit.
    row->ActionsMask |= ActionBits(value);
    scope.Get()->UpdateDevice(*row);
  }
  return KIT_SUCCESS;
}
