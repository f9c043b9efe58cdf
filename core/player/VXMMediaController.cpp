/*
 * Keeps the renderers and media servers found on the network in maps under m_lock, and sends them
 * the actions the players ask for. A sent action's slot waits in m_slots under its own address,
 * which travels along as user data. OnActionResponse takes the slot out again and completes it, or
 * OnDeviceRemoved does so with an error when the renderer leaves. Transport state, mute and
 * position are read from the services' state variables, which StoreAnswer also fills from polls.
 * Watchers have a lock of their own and are woken after m_lock is released.
 */
#include "core/player/VXMMediaController.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include "common/StringUtils.h"
#include "core/db/DBConfig.h"
#include "core/db/DBDevice.h"
#include "core/devices/DBMediaServerListener.h"
#include "core/devices/Devices.h"
#include "core/info/ThreadDownloadImage.h"
#include "core/player/ProtocolInfo.h"
#include "core/player/ThreadRemotePlayer.h"
#include "kit/ControlPoint.h"
#include "kit/LogManager.h"
#include "kit/Result.h"

namespace {

// A service id, compared with the id of the service that sent an event; the three below are device
// and service types.
constexpr const char* kAVTransportId = "urn:upnp-org:serviceId:AVTransport";
// Ends at the colon before the version, so the prefix comparison in OnDeviceAdded accepts a
// MediaRenderer of any version.
constexpr const char* kRendererType = "urn:schemas-upnp-org:device:MediaRenderer:";
constexpr const char* kServerType = "urn:schemas-upnp-org:device:MediaServer:";
constexpr const char* kRegistrarType = "urn:microsoft.com:service:X_MS_MediaReceiverRegistrar:1";

// The default for m_fetchIcon. After a result of 0 the thread object deletes itself, so its
// pointer must not be kept or used.
int StartDownload(const std::string& url, int64_t deviceId) {
  auto* thread = new CThreadDownloadImage(url, deviceId);
  const int result = thread->Start();
  if (result != 0)
    delete thread;  // never ran, so it did not delete itself
  return result;
}

// The calling thread's configuration connection, released at scope end.
class CConfigScope {
public:
  CConfigScope() : m_db(CDBConfig::GetDB(false, false)) {}
  ~CConfigScope() { CDBConfig::CloseDB(false); }
  // Null covers both a missing connection and one that is not open, so callers test a single
  // pointer.
  CDBConfig* Get() const { return m_db && m_db->IsOpen() ? m_db : nullptr; }

private:
  CDBConfig* m_db;
};

bool IsAbsoluteHttp(const std::string& url) {
  return vxm::StartsWithNoCase(url, "http://") || vxm::StartsWithNoCase(url, "https://");
}

// An unsigned decimal after leading blanks and tabs.
int ParseUnsigned(const std::string& text, uint32_t& value) {
  // Set before any check, so the caller reads 0 after a syntax error or an overflow.
  value = 0;
  size_t i = text.find_first_not_of(" \t");
  if (i == std::string::npos || text[i] < '0' || text[i] > '9')
    return KIT_ERROR_INVALID_SYNTAX;
  // Wider than the result: the limit is tested after each digit, so the sum cannot wrap.
  // 4294967295 passes and 4294967296 is an overflow. Parsing ends at the first other character, so
  // "12abc" gives 12, while "-1" and an empty text are syntax errors.
  unsigned long long number = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    number = number * 10 + static_cast<unsigned>(text[i] - '0');
    if (number > std::numeric_limits<uint32_t>::max())
      return KIT_ERROR_OVERFLOW;
  }
  value = static_cast<uint32_t>(number);
  return KIT_SUCCESS;
}

}  // namespace

CVXMMediaController::CVXMMediaController(CControlPoint& controlPoint, CDevices& devices)
    : m_controlPoint(controlPoint), m_devices(devices), m_fetchIcon(StartDownload) {}

CVXMMediaController::~CVXMMediaController() = default;

// ---------------------------------------------------------------------------
// Discovery

int CVXMMediaController::OnDeviceAdded(const CUpnpDeviceRef& device) {
  if (!device)
    return KIT_SUCCESS;
  // The root device and those it holds, each as a reference sharing the root's life.
  std::vector<CUpnpDeviceRef> all{device};
  // The vector grows while it is walked, so devices nested at any depth are reached: a root
  // holding A and B, with C inside A, gives root, A, B, C. An index is used because appending may
  // move the elements and would invalidate an iterator.
  for (size_t i = 0; i < all.size(); ++i)
    for (const auto& embedded : all[i]->EmbeddedDevices()) all.emplace_back(device, embedded.get());
  for (const CUpnpDeviceRef& each : all) {
    // A renderer is stored together with the root's UUID, because removal compares the root's UUID
    // and an embedded renderer has a different one.
    if (vxm::StartsWithNoCase(each->device_type, kRendererType))
      OnMRAdded(each, device->uuid);
    else if (vxm::StartsWithNoCase(each->device_type, kServerType))
      OnMSAdded(each);
  }
  return KIT_SUCCESS;
}

bool CVXMMediaController::OnMRAdded(const CUpnpDeviceRef& device, const std::string& root) {
  LOG_VXMM(LOG_INFO, "Checking: %s", device->uuid.c_str());
  // Without AVTransport nothing can be played on it, so an entry from an earlier announcement
  // under this UUID is dropped as well. Both outcomes return true.
  if (!device->FindServiceByType("urn:schemas-upnp-org:service:AVTransport:*")) {
    LOG_VXMM(LOG_INFO, "Removed: %s", device->uuid.c_str());
    std::lock_guard lock(m_lock);
    m_renderers.erase(device->uuid);
    return true;
  }
  LOG_VXMM(LOG_INFO, "Added: %s", device->uuid.c_str());
  // Done before the renderer enters the map, so its database row has been looked up or added by
  // the time a player can find it. It also runs outside m_lock, so database work does not hold up
  // the other users of the maps.
  RecordRenderer(*device);
  {
    std::lock_guard lock(m_lock);
    // Replaces an existing entry whole. The sink list is thereby marked unread, and a renderer
    // announced again is asked for its formats again.
    m_renderers[device->uuid] = CRenderer{device, root, false, {}};
  }
  // Comes after the insertion, so a watcher that wakes up and calls FindRenderer gets the new
  // reference.
  Wake({device->uuid});
  return true;
}

void CVXMMediaController::RecordRenderer(const CUpnpDevice& device) {
  CConfigScope scope;
  CDBConfig* config = scope.Get();
  if (!config)
    return;
  std::unique_ptr<CDBDevice> row;
  // A known UUID ends it here: the existing row is left as it is and no picture is fetched.
  if (config->GetDeviceByUUID(device.uuid, row) && row)
    return;
  // The base URL is optional in a device description; when it is empty the host comes from the URL
  // of the description itself.
  const std::string address = CDBMediaServerListener::UrlHost(device.url_base.empty() ? device.description_url
                                                                                       : device.url_base);
  const std::string mac = m_devices.GetMAC(device.local_address, address);
  std::string definition;
  if (!device.model_name.empty() || !device.friendly_name.empty())
    definition = m_devices.GetDeviceModelName(device.model_name, device.friendly_name);
  // Second chance to recognise the device, now by address and MAC too, so that a match does not
  // lead to a second row for it.
  if (config->GetDeviceDB(address, mac, device.uuid, row, definition) && row)
    return;
  const int64_t id = CDBMediaServerListener::AddDeviceRow(*config, device, address, mac, definition);
  const std::string url = device.GetIconUrl();
  if (id <= 0 || url.empty())
    return;
  // Only the host that announced the renderer is asked for its picture.
  if (!IsAbsoluteHttp(url) || CDBMediaServerListener::UrlHost(url) != address)
    return;
  // The picture is optional: an empty m_fetchIcon skips it, and a download that fails to start is
  // logged while the new row stays.
  if (m_fetchIcon && m_fetchIcon(url, id) != 0)
    LOG_VXMM(LOG_SEVERE, "Failed to start downloading thread for url: %s", url.c_str());
}

void CVXMMediaController::OnMSAdded(const CUpnpDeviceRef& device) {
  {
    std::lock_guard lock(m_lock);
    m_servers[device->uuid] = device;
  }
  // Servers without the Microsoft registrar service are complete once they are in the map; the
  // others are also asked the two questions below.
  if (!device->FindServiceByType("urn:microsoft.com:service:X_MS_MediaReceiverRegistrar:*"))
    return;
  // Sent with null user data, so TakeSlot finds no slot for the answers and nobody waits for them.
  // The server is usable whatever they say.
  for (const char* name : {"IsAuthorized", "IsValidated"}) {
    if (auto action = m_controlPoint.CreateAction(device, kRegistrarType, name))
      m_controlPoint.InvokeAction(device, std::move(action), nullptr);
  }
}

int CVXMMediaController::OnDeviceRemoved(const CUpnpDeviceRef& device) {
  if (!device)
    return KIT_SUCCESS;
  std::vector<std::string> gone;
  std::vector<CActionSlotRef> unanswered;
  {
    std::lock_guard lock(m_lock);
    for (auto it = m_renderers.begin(); it != m_renderers.end();) {
      // Compared by root, so every renderer embedded in the departing device goes with it, not
      // just one whose own UUID matches.
      if (it->second.root != device->uuid) {
        ++it;
        continue;
      }
      LOG_VXMM(LOG_INFO, "Removing: %s", it->first.c_str());
      gone.push_back(it->first);
      it = m_renderers.erase(it);
    }
    // Neither reference ordering before the other means that both share one owner. OnDeviceAdded
    // built embedded references on the root's ownership, so this also finds servers embedded in
    // the departing device, whose UUIDs differ from the root's.
    std::erase_if(m_servers, [&](const auto& entry) {
      return !entry.second.owner_before(device) && !device.owner_before(entry.second);
    });
    // Their answers will not come: the senders hear so now.
    for (auto it = m_slots.begin(); it != m_slots.end();) {
      if (std::find(gone.begin(), gone.end(), it->second.first) == gone.end()) {
        ++it;
        continue;
      }
      // Copied out before the erase, which could otherwise drop the last reference. Once erased, a
      // late answer finds no slot, so it is not completed a second time.
      unanswered.push_back(it->second.second);
      it = m_slots.erase(it);
    }
  }
  // Runs after m_lock is released, because completing a slot enters code outside this class. The
  // renderers are already out of the map, so a sender that looks again gets
  // KIT_ERROR_NO_SUCH_ITEM.
  for (const CActionSlotRef& slot : unanswered) slot->Complete(KIT_ERROR_TERMINATED);
  Wake(gone);
  return KIT_SUCCESS;
}

// The watchers are called with m_watcherLock held. RemoveWatcher takes the same lock, so once it
// has returned on another thread, no call into that watcher is still running and it may be
// destroyed.
void CVXMMediaController::Wake(const std::vector<std::string>& uuids) {
  std::lock_guard lock(m_watcherLock);
  for (const std::string& uuid : uuids) {
    const auto [first, last] = m_watchers.equal_range(uuid);
    for (auto it = first; it != last; ++it) it->second->OnRendererEvent();
  }
}

void CVXMMediaController::ForgetRenderer(const std::string& uuid) {
  std::string root;
  {
    std::lock_guard lock(m_lock);
    const auto it = m_renderers.find(uuid);
    if (it == m_renderers.end())
      return;
    // Copied so that the control point can be called without m_lock, which OnDeviceRemoved takes.
    // The entry is not erased here; OnDeviceRemoved does that, completes the open slots and wakes
    // the watchers.
    root = it->second.root;
  }
  LOG_VXMM(LOG_WARNING, "Renderer does not answer, forgetting it: %s", uuid.c_str());
  m_controlPoint.RemoveDevice(root);
}

int CVXMMediaController::OnEventNotify(CUpnpService& service,
                                       const std::vector<std::pair<std::string, std::string>>& variables) {
  const CUpnpDevice* owner = service.Device();
  // A service without a device gives an empty UUID.
  const std::string uuid = owner ? owner->uuid : "";
  if (vxm::EqualsNoCase(service.Id(), kAVTransportId)) {
    for (const auto& [name, value] : variables)
      LOG_VXMM(LOG_INFO, "Processing statevar: %s: %s (%s)", name.c_str(), value.c_str(), uuid.c_str());
  }
  // Events of every service wake the watchers, not just those of AVTransport. The values are not
  // passed on; a watcher reads them through GetTransportState or GetTransportVariable.
  Wake({uuid});
  return KIT_SUCCESS;
}

void CVXMMediaController::AddWatcher(const std::string& uuid, IRendererWatcher* watcher) {
  std::lock_guard lock(m_watcherLock);
  // Several watchers may follow one renderer, and the renderer need not be known yet. The pointer
  // is not owned, so RemoveWatcher must be called before the watcher is destroyed.
  m_watchers.emplace(uuid, watcher);
}

void CVXMMediaController::RemoveWatcher(IRendererWatcher* watcher) {
  std::lock_guard lock(m_watcherLock);
  // Drops every entry of this watcher, under whatever UUID it was added.
  std::erase_if(m_watchers, [&](const auto& entry) { return entry.second == watcher; });
}

// ---------------------------------------------------------------------------
// Answers

CActionSlotRef CVXMMediaController::TakeSlot(void* userData) {
  if (!userData)
    return nullptr;
  std::lock_guard lock(m_lock);
  // The user data serves as a key and is not dereferenced, so an address that is no longer in the
  // map does no harm. Taking the entry out ensures that one sending is completed once.
  const auto it = m_slots.find(userData);
  if (it == m_slots.end())
    return nullptr;  // not ours, or its renderer is gone
  CActionSlotRef slot = it->second.second;
  m_slots.erase(it);
  return slot;
}

int CVXMMediaController::OnActionResponse(int result, const CUpnpDeviceRef& device, CSoapAction& action,
                                          void* userData) {
  // Taken for every answer, whatever the action and result, so that no entry stays behind in
  // m_slots.
  const CActionSlotRef slot = TakeSlot(userData);
  const std::string& name = action.Name();
  const char* uuid = device ? device->uuid.c_str() : "";
  if (name == "GetCurrentTransportActions" && device) {
    OnTransportActions(result, *device, action);
  } else if (name == "Play") {
    if (result != KIT_SUCCESS) {
      LOG_VXMM(LOG_SEVERE, "Failed to start the playback");
    } else {
      // This is the last known state, not a fresh question, so right after Play it may still name
      // the state before it.
      std::string state;
      if (GetTransportState(uuid, state) != KIT_SUCCESS)
        LOG_VXMM(LOG_SEVERE, "Failed to retrieve state!");
      LOG_VXMM(LOG_INFO, "Successfully started playback: %s: %s", uuid, state.c_str());
    }
  } else if (name == "SetAVTransportURI") {
    if (result != KIT_SUCCESS)
      LOG_VXMM(LOG_SEVERE, "Failed to set the URI");
    else
      LOG_VXMM(LOG_INFO, "Successfully set the URI");
  } else if (name == "Stop") {
    // Called whatever the result of the Stop, and before the slot completes, so the player has put
    // its entry back before the waiting sender goes on.
    if (slot)
      slot->WithPlayer([](CThreadRemotePlayer& player) { player.OnFileStopped(); });
    LOG_VXMM(LOG_INFO, "Stop result: %s, %d", uuid, result);
  } else if (result == KIT_SUCCESS && device) {
    // Successful answers to all other actions come here; the table in StoreAnswer decides which of
    // them carry anything to keep.
    StoreAnswer(*device, action);
  }
  // Must stay last. A sender that wakes from a poll reads the state variables next, and they have
  // to hold the new answer by then.
  if (slot)
    slot->Complete(result);
  return KIT_SUCCESS;
}

// A poll's answer becomes the renderer's state, as an event would have made it.
void CVXMMediaController::StoreAnswer(const CUpnpDevice& device, const CSoapAction& action) {
  // Answer arguments and evented variables have different names, so each row maps one to the
  // other. A RelTime of 0:01:05 in a GetPositionInfo answer becomes RelativeTimePosition, where
  // GetTransportVariable finds it.
  static constexpr struct {
    const char* action;
    const char* argument;
    const char* variable;
  } kStored[] = {
      {"GetTransportInfo", "CurrentTransportState", "TransportState"},
      {"GetPositionInfo", "TrackURI", "CurrentTrackURI"},
      {"GetPositionInfo", "TrackDuration", "CurrentTrackDuration"},
      {"GetPositionInfo", "RelTime", "RelativeTimePosition"},
  };
  CUpnpService* service = device.FindServiceByType(action.ServiceType());
  if (!service)
    return;
  CUpnpService::Variables values;
  for (const auto& stored : kStored) {
    std::string value;
    // An argument the renderer left out is skipped, which keeps it from overwriting the variable
    // with an empty value.
    if (action.Name() == stored.action && action.GetArgumentValue(stored.argument, value))
      values.emplace_back(stored.variable, value);
  }
  service->UpdateStateVariables(values);
}

void CVXMMediaController::OnTransportActions(int result, const CUpnpDevice& device, const CSoapAction& action) {
  if (result != KIT_SUCCESS)
    return;
  CConfigScope scope;
  std::unique_ptr<CDBDevice> row;
  if (!scope.Get() || !scope.Get()->GetDeviceByUUID(device.uuid, row) || !row)
    return;
  const std::string actions = action.GetArgumentValue("Actions");
  for (const std::string& item : vxm::Split(actions, ',')) {
    const std::string name = vxm::Trim(item);
    if (!name.empty())
      LOG_VXMM(LOG_INFO, "%s: %s", device.uuid.c_str(), name.c_str());
  }
  // Bits are added and not cleared. The actions a renderer lists depend on its transport state
  // (Pause may be missing while stopped), so the mask gathers what was offered over several
  // answers.
  row->ActionsMask |= CDBMediaServerListener::ActionBits(actions);
  scope.Get()->UpdateDevice(*row);
}

// ---------------------------------------------------------------------------
// Lists and state

void CVXMMediaController::GetMediaRenderers(std::vector<CUpnpDeviceRef>& renderers) const {
  // Appends to the caller's list without clearing it. The references keep the devices alive after
  // the lock is released, even if one leaves meanwhile.
  std::lock_guard lock(m_lock);
  for (const auto& [uuid, known] : m_renderers) renderers.push_back(known.device);
}

std::vector<CUpnpDeviceRef> CVXMMediaController::GetMediaServers() const {
  std::lock_guard lock(m_lock);
  std::vector<CUpnpDeviceRef> servers;
  for (const auto& [uuid, device] : m_servers) servers.push_back(device);
  return servers;
}

int CVXMMediaController::FindRenderer(const std::string& uuid, CUpnpDeviceRef& renderer) const {
  std::lock_guard lock(m_lock);
  const auto it = m_renderers.find(uuid);
  if (it == m_renderers.end())
    return KIT_ERROR_NO_SUCH_ITEM;
  // Set on success alone; after KIT_ERROR_NO_SUCH_ITEM the caller's reference is as it was.
  renderer = it->second.device;
  return KIT_SUCCESS;
}

CUpnpService* CVXMMediaController::RendererService(const std::string& uuid, const char* type, int& result) const {
  CUpnpDeviceRef renderer;
  // An unknown renderer and a renderer without the service both end in null with
  // KIT_ERROR_NO_SUCH_ITEM, so callers can pass the result on as it is.
  result = FindRenderer(uuid, renderer);
  if (result != KIT_SUCCESS)
    return nullptr;
  CUpnpService* service = renderer->FindServiceByType(type);
  result = service ? KIT_SUCCESS : KIT_ERROR_NO_SUCH_ITEM;
  return service;
}

int CVXMMediaController::GetTransportState(const std::string& uuid, std::string& state) const {
  int result = KIT_SUCCESS;
  CUpnpService* service = RendererService(uuid, kAVTransportType, result);
  if (!service)
    return result;
  // Nothing is sent. A variable that has no value yet gives the same error as an unknown renderer.
  return service->GetStateVariableValue("TransportState", state) ? KIT_SUCCESS : KIT_ERROR_NO_SUCH_ITEM;
}

int CVXMMediaController::GetTransportVariable(const std::string& uuid, const std::string& name,
                                              std::string& value) const {
  int result = KIT_SUCCESS;
  CUpnpService* service = RendererService(uuid, kAVTransportType, result);
  if (!service)
    return result;
  return service->GetStateVariableValue(name, value) ? KIT_SUCCESS : KIT_ERROR_NO_SUCH_ITEM;
}

bool CVXMMediaController::OffersNextUri(const std::string& uuid) const {
  int result = KIT_SUCCESS;
  const CUpnpService* service = RendererService(uuid, kAVTransportType, result);
  // The action list comes from the service description, so while that has not been loaded the
  // answer is false and the caller does without the hand-over.
  return service && service->HasScpd() && service->Description().FindAction("SetNextAVTransportURI");
}

int CVXMMediaController::GetProtocolInfoSink(const std::string& uuid, std::vector<std::string>& sinks) const {
  int result = KIT_SUCCESS;
  CUpnpService* service = RendererService(uuid, kConnectionManagerType, result);
  if (!service)
    return result;
  std::string value;
  if (!service->GetStateVariableValue("SinkProtocolInfo", value))
    return KIT_ERROR_NO_SUCH_ITEM;
  // Appends to the caller's list; blanks around the commas are removed so that the entries can be
  // parsed.
  for (const std::string& sink : vxm::Split(value, ',')) sinks.push_back(vxm::Trim(sink));
  return KIT_SUCCESS;
}

int CVXMMediaController::GetMuteState(const std::string& uuid, uint32_t& mute) const {
  // Set first, so a caller that ignores the result of a failed read sees the renderer as not
  // muted.
  mute = 0;
  CUpnpDeviceRef renderer;
  if (const int result = FindRenderer(uuid, renderer); result != KIT_SUCCESS) {
    LOG_VXMM(LOG_WARNING, "NPT_CHECK failed, result=%d (%s) [%s]", result, KitResultText(result),
             "(FindRenderer(device_uuid, renderer))");
    return result;
  }
  CUpnpService* service = renderer->FindServiceByType("urn:schemas-upnp-org:service:RenderingControl:*");
  if (!service) {
    LOG_VXMM(LOG_SEVERE, "NPT_CHECK failed, result=%d (%s) [%s]", KIT_ERROR_NO_SUCH_ITEM,
             KitResultText(KIT_ERROR_NO_SUCH_ITEM),
             "(renderer->FindServiceByType(\"urn:schemas-upnp-org:service:RenderingControl:*\", serviceRC))");
    return KIT_ERROR_NO_SUCH_ITEM;
  }
  std::string value;
  if (!service->GetStateVariableValue("Mute", value))
    return -1;
  // UPnP booleans may be written as words or as digits. "True" and "yes" give 1, "false" and "no"
  // give 0, and anything else has to be a number: "1" gives 1, while "on" is a syntax error.
  const std::string word = vxm::Trim(value);
  if (vxm::EqualsNoCase(word, "true") || vxm::EqualsNoCase(word, "yes")) {
    mute = 1;
    return KIT_SUCCESS;
  }
  if (vxm::EqualsNoCase(word, "false") || vxm::EqualsNoCase(word, "no"))
    return KIT_SUCCESS;
  return ParseUnsigned(value, mute);
}

// ---------------------------------------------------------------------------
// Resources and browsing

std::vector<std::string> CVXMMediaController::Sinks(const CUpnpDeviceRef& renderer) {
  if (!renderer)
    return {};
  {
    // The lock is held for the lookup only, not for the question below, which waits for the
    // renderer.
    std::lock_guard lock(m_lock);
    const auto it = m_renderers.find(renderer->uuid);
    if (it != m_renderers.end() && it->second.sinksRead)
      return it->second.sinks;
  }
  std::vector<std::string> sinks;
  auto action = m_controlPoint.CreateAction(renderer, "urn:schemas-upnp-org:service:ConnectionManager:*",
                                            "GetProtocolInfo");
  // An action that cannot be created counts as an error, and the evented SinkProtocolInfo is then
  // tried instead.
  const int result = action ? m_controlPoint.CallAction(renderer, *action) : KIT_ERROR_NO_SUCH_ITEM;
  if (result == KIT_SUCCESS) {
    for (const std::string& sink : vxm::Split(action->GetArgumentValue("Sink"), ','))
      if (!vxm::Trim(sink).empty()) sinks.push_back(vxm::Trim(sink));
    LOG_VXMM(LOG_INFO, "Sinks of %s: %d", renderer->uuid.c_str(), static_cast<int>(sinks.size()));
  } else if (const int evented = GetProtocolInfoSink(renderer->uuid, sinks); evented != KIT_SUCCESS) {
    LOG_VXMM(LOG_SEVERE, "NPT_CHECK failed, result=%d (%s) [%s]", evented, KitResultText(evented),
             "(GetProtocolInfoSink(device->GetUUID(), sinks))");
  }
  // Asked once: a renderer that answered keeps its list, one that did not is asked again.
  if (result == KIT_SUCCESS || result == KIT_FAILURE) {
    // KIT_FAILURE is kept too, together with whatever the evented variable gave, possibly an empty
    // list. With any other error sinksRead stays false and the next call asks again.
    std::lock_guard lock(m_lock);
    // Looked up anew because the renderer may have left during the call; the list is then returned
    // without being kept.
    if (const auto it = m_renderers.find(renderer->uuid); it != m_renderers.end()) {
      it->second.sinksRead = true;
      it->second.sinks = sinks;
    }
  }
  return sinks;
}

bool CVXMMediaController::OpenFileOnDevice(const CUpnpDeviceRef& renderer, const CBrowsedObject& object,
                                           uint32_t& index) {
  if (object.resources.empty()) {
    LOG_VXMM(LOG_SEVERE, "No resources in track!");
    return false;
  }
  std::vector<std::pair<std::string, CProtocolInfo>> sinks;
  for (const std::string& text : Sinks(renderer)) {
    CProtocolInfo info;
    if (info.Parse(text))
      sinks.emplace_back(text, info);
  }
  // With nothing to compare against, the first resource is taken unchecked rather than refusing to
  // play. Entries that could not be parsed do not count as sinks.
  if (sinks.empty()) {
    LOG_VXMM(LOG_INFO, "Valid sinks not found, using first resource");
    index = 0;
    return true;
  }
  LOG_VXMM(LOG_INFO, "Valid sinks found");
  // The order of the resources decides, not that of the sinks: with resources A, B and sinks B, A
  // the result is index 0, resource A.
  for (size_t i = 0; i < object.resources.size(); ++i) {
    CProtocolInfo resource;
    // A resource with unreadable protocol info is passed over but still counted, so the index
    // stays its position in object.resources.
    if (!resource.Parse(object.resources[i].protocolInfo))
      continue;
    for (const auto& [text, sink] : sinks) {
      if (sink.Accepts(resource)) {
        LOG_VXMM(LOG_INFO, "Matched protocol at position %d: %s", static_cast<int>(i), text.c_str());
        index = static_cast<uint32_t>(i);
        return true;
      }
    }
  }
  LOG_VXMM(LOG_SEVERE, "No resource accepted by the renderer's sinks");
  return false;
}

std::unique_ptr<CBrowsedObject> CVXMMediaController::DoBrowse(const CUpnpDeviceRef& server,
                                                              const std::string& objectId) {
  auto action = m_controlPoint.CreateAction(server, kContentDirectoryType, "Browse");
  bool answered = false;
  if (action) {
    action->SetArgumentValue("ObjectID", objectId);
    // Asks for the object itself rather than its children, so a single result is enough.
    action->SetArgumentValue("BrowseFlag", "BrowseMetadata");
    action->SetArgumentValue("Filter", kBrowseFilter);
    action->SetArgumentValue("StartingIndex", "0");
    action->SetArgumentValue("RequestedCount", "1");
    action->SetArgumentValue("SortCriteria", "");
    answered = m_controlPoint.CallAction(server, *action) == KIT_SUCCESS;
  }
  // Also reached when the action could not be created, so past this point the action exists and
  // holds the answer.
  if (!answered) {
    LOG_VXMM(LOG_SEVERE, "Browsing failed: %s", objectId.c_str());
    return nullptr;
  }
  auto object = std::make_unique<CBrowsedObject>();
  if (!CBrowsedObject::FromDidl(action->GetArgumentValue("Result"), objectId, *object)) {
    LOG_VXMM(LOG_SEVERE, "Couldn't find the track: %s", objectId.c_str());
    return nullptr;
  }
  LogObject(*object);
  return object;
}

void CVXMMediaController::LogObject(const CBrowsedObject& object) {
  LOG_VXMM(LOG_INFO, "Title: %s", object.title.c_str());
  LOG_VXMM(LOG_INFO, "OjbectID: %s", object.id.c_str());
  LOG_VXMM(LOG_INFO, "Class: %s", object.upnpClass.c_str());
  LOG_VXMM(LOG_INFO, "Creator: %s", object.creator.c_str());
  LOG_VXMM(LOG_INFO, "Date: %s", object.date.c_str());
  for (const CMediaAlbumArt& art : object.albumArts) {
    LOG_VXMM(LOG_INFO, "Art Uri: %s", art.uri.c_str());
    LOG_VXMM(LOG_INFO, "Art Uri DLNA Profile: %s", art.dlnaProfile.c_str());
  }
  for (size_t i = 0; i < object.resources.size(); ++i) {
    const CMediaResource& res = object.resources[i];
    const int n = static_cast<int>(i);
    LOG_VXMM(LOG_INFO, "\tResource[%d].uri: %s", n, res.uri.c_str());
    LOG_VXMM(LOG_INFO, "\tResource[%d].profile: %s", n, res.protocolInfo.c_str());
    LOG_VXMM(LOG_INFO, "\tResource[%d].duration: %d", n, static_cast<int>(res.duration));
    LOG_VXMM(LOG_INFO, "\tResource[%d].size: %lld", n, static_cast<long long>(res.size));
    LOG_VXMM(LOG_INFO, "\tResource[%d].protection: %s", n, res.protection.c_str());
    LOG_VXMM(LOG_INFO, "\tResource[%d].bitrate: %d", n, static_cast<int>(res.bitrate));
    LOG_VXMM(LOG_INFO, "\tResource[%d].bitspersample: %d", n, res.bitsPerSample);
    LOG_VXMM(LOG_INFO, "\tResource[%d].samplefrequency: %d", n, res.sampleFrequency);
    LOG_VXMM(LOG_INFO, "\tResource[%d].nraudiochannels: %d", n, res.nrAudioChannels);
    LOG_VXMM(LOG_INFO, "\tResource[%d].resolution: %s", n, res.resolution.c_str());
    LOG_VXMM(LOG_INFO, "\tResource[%d].colordepth: %d", n, res.colorDepth);
  }
  LOG_VXMM(LOG_INFO, "Didl: %s", object.didl.c_str());
}

// ---------------------------------------------------------------------------
// Sending

int CVXMMediaController::Send(const CUpnpDeviceRef& renderer, const char* serviceType, const char* name,
                              const std::vector<std::pair<const char*, std::string>>& arguments,
                              const CActionSlotRef& slot) {
  if (!renderer)
    return -1;
  auto action = m_controlPoint.CreateAction(renderer, serviceType, name);
  if (!action)
    return -1;
  action->SetArgumentValue("InstanceID", "0");
  for (const auto& [argument, value] : arguments) action->SetArgumentValue(argument, value);
  // Without a slot this is null, and TakeSlot then treats the answer as one nobody waits for.
  void* userData = slot.get();
  if (slot) {
    // The slot has to be in the map before the action goes out, because the answer comes on
    // another thread and may arrive before InvokeAction returns. The map's reference also keeps
    // the slot alive until then.
    std::lock_guard lock(m_lock);
    m_slots[userData] = {renderer->uuid, slot};
  }
  if (m_controlPoint.InvokeAction(renderer, std::move(action), userData) == KIT_SUCCESS)
    return 0;
  // No answer will come, so the slot is taken back. It is not completed: the caller learns of the
  // failure from the -1 and must not wait on it.
  if (slot) {
    std::lock_guard lock(m_lock);
    m_slots.erase(userData);
  }
  return -1;
}

int CVXMMediaController::PushFileToDevice(const CUpnpDeviceRef& renderer, const std::string& uri,
                                          const std::string& metadata, const CActionSlotRef& slot) {
  // Success means that the action went out. Whether the renderer accepted the URI arrives later
  // through the slot, which holds for all the senders here.
  if (Send(renderer, kAVTransportType, "SetAVTransportURI", {{"CurrentURI", uri}, {"CurrentURIMetaData", metadata}},
           slot) != 0) {
    LOG_VXMM(LOG_SEVERE, "Failed to set AV transport: %s", uri.c_str());
    return -1;
  }
  return 0;
}

int CVXMMediaController::Play(const CUpnpDeviceRef& renderer, const CActionSlotRef& slot) {
  // A speed of 1 is normal forward playback.
  return Send(renderer, kAVTransportType, "Play", {{"Speed", "1"}}, slot);
}

int CVXMMediaController::Pause(const CUpnpDeviceRef& renderer, const CActionSlotRef& slot) {
  return Send(renderer, kAVTransportType, "Pause", {}, slot);
}

int CVXMMediaController::Stop(const CUpnpDeviceRef& renderer, const CActionSlotRef& slot) {
  return Send(renderer, kAVTransportType, "Stop", {}, slot);
}

int CVXMMediaController::SetMute(const CUpnpDeviceRef& renderer, bool mute, const CActionSlotRef& slot) {
  return Send(renderer, kRenderingControlType, "SetMute", {{"Channel", "Master"}, {"DesiredMute", mute ? "1" : "0"}},
              slot);
}

int CVXMMediaController::GetCurrentTransportActions(const CUpnpDeviceRef& renderer) {
  // Goes without a slot: OnActionResponse recognises the answer by the action's name and
  // OnTransportActions stores it in the device row.
  return Send(renderer, kAVTransportType, "GetCurrentTransportActions", {}, nullptr);
}

int CVXMMediaController::PushNextFileToDevice(const CUpnpDeviceRef& renderer, const std::string& uri,
                                              const std::string& metadata, const CActionSlotRef& slot) {
  return Send(renderer, kAVTransportType, "SetNextAVTransportURI", {{"NextURI", uri}, {"NextURIMetaData", metadata}},
              slot);
}

int CVXMMediaController::GetTransportInfo(const CUpnpDeviceRef& renderer, const CActionSlotRef& slot) {
  // The answer is written to TransportState before the slot completes, so the sender reads it with
  // GetTransportState, not from the slot.
  return Send(renderer, kAVTransportType, "GetTransportInfo", {}, slot);
}

int CVXMMediaController::GetPositionInfo(const CUpnpDeviceRef& renderer, const CActionSlotRef& slot) {
  // Works in the same way for the track's URI, duration and position, which GetTransportVariable
  // then returns.
  return Send(renderer, kAVTransportType, "GetPositionInfo", {}, slot);
}
