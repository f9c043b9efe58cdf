#pragma once
// The manager's window on the renderers and media servers its control point
// finds: the renderers on the network now (devices with an AVTransport
// service, root or embedded), each new one recorded as a client device; the
// media servers; the transport actions of the remote player, whose answers
// complete the sender's action slot; the renderers' state (evented, or read
// by the players' polls) as the remote-player threads read it, and a wake-up
// for them on every event of their renderer and when it leaves.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/player/ActionSlot.h"
#include "core/player/BrowsedObject.h"
#include "kit/ControlPointListener.h"

class CControlPoint;
class CDevices;

// Told on the control point's thread whenever its renderer sent an event or left.
class IRendererWatcher {
public:
  virtual ~IRendererWatcher() = default;
  virtual void OnRendererEvent() = 0;
};

class CVXMMediaController : public CControlPointListener {
public:
  static constexpr const char* kAVTransportType = "urn:schemas-upnp-org:service:AVTransport:1";
  static constexpr const char* kRenderingControlType = "urn:schemas-upnp-org:service:RenderingControl:1";
  static constexpr const char* kConnectionManagerType = "urn:schemas-upnp-org:service:ConnectionManager:1";
  static constexpr const char* kContentDirectoryType = "urn:schemas-upnp-org:service:ContentDirectory:1";
  static constexpr const char* kBrowseFilter =
      "dc:date,upnp:genre,res,res@duration,res@size,upnp:albumArtURI,upnp:album,upnp:artist,upnp:author,"
      "searchable,childCount";

  // Starts an icon download of (URL, device row ID); 0 when started.
  using IconFetcher = std::function<int(const std::string& url, int64_t deviceId)>;

  // `controlPoint` and `devices` must outlive the controller, which the
  // caller adds to the control point as a listener (and removes before
  // deleting it).
  CVXMMediaController(CControlPoint& controlPoint, CDevices& devices);
  ~CVXMMediaController() override;
  CVXMMediaController(const CVXMMediaController&) = delete;
  CVXMMediaController& operator=(const CVXMMediaController&) = delete;

  void SetIconFetcher(IconFetcher fetcher) { m_fetchIcon = std::move(fetcher); }

  // ---- Control point callbacks
  int OnDeviceAdded(const CUpnpDeviceRef& device) override;
  int OnDeviceRemoved(const CUpnpDeviceRef& device) override;
  int OnActionResponse(int result, const CUpnpDeviceRef& device, CSoapAction& action, void* userData) override;
  int OnEventNotify(CUpnpService& service, const std::vector<std::pair<std::string, std::string>>& variables) override;

  // ---- Renderers and servers known now (copies; no lock is held by the caller)
  void GetMediaRenderers(std::vector<CUpnpDeviceRef>& renderers) const;
  std::vector<CUpnpDeviceRef> GetMediaServers() const;
  int FindRenderer(const std::string& uuid, CUpnpDeviceRef& renderer) const;

  // ---- State (what the renderer last sent or a poll read; nothing goes on the network)
  int GetTransportState(const std::string& uuid, std::string& state) const;
  // Any variable of the renderer's AVTransport ("CurrentTrackURI", ...).
  int GetTransportVariable(const std::string& uuid, const std::string& name, std::string& value) const;
  // The evented SinkProtocolInfo.
  int GetProtocolInfoSink(const std::string& uuid, std::vector<std::string>& sinks) const;
  // -1 when the renderer's RenderingControl has no Mute variable; "1",
  // "true", "yes" (any case) read as 1, "0", "false", "no" as 0.
  int GetMuteState(const std::string& uuid, uint32_t& mute) const;
  // Whether the renderer's AVTransport description lists SetNextAVTransportURI.
  bool OffersNextUri(const std::string& uuid) const;

  // The resource of `object` that `renderer` accepts into `index` (the caller
  // sets it to 0): the first one a sink of the renderer accepts, the first one
  // when the renderer names no valid sink. The sinks come from one
  // GetProtocolInfo per renderer (a call on the calling thread), else from its
  // events. False for an object without resources or without an accepted one.
  bool OpenFileOnDevice(const CUpnpDeviceRef& renderer, const CBrowsedObject& object, uint32_t& index);
  // The metadata of one object of `server` (a Browse on the calling thread,
  // within the control point's time-out); null when it cannot be had. Each
  // call has its own result, so calls may overlap.
  std::unique_ptr<CBrowsedObject> DoBrowse(const CUpnpDeviceRef& server, const std::string& objectId);

  // ---- Transport actions (InstanceID 0). 0 when sent; the answer completes
  // `slot` (may be null: nobody waits). -1 when it could not be sent.
  int PushFileToDevice(const CUpnpDeviceRef& renderer, const std::string& uri, const std::string& metadata,
                       const CActionSlotRef& slot);
  int Play(const CUpnpDeviceRef& renderer, const CActionSlotRef& slot);
  int Pause(const CUpnpDeviceRef& renderer, const CActionSlotRef& slot);
  int Stop(const CUpnpDeviceRef& renderer, const CActionSlotRef& slot);
  int SetMute(const CUpnpDeviceRef& renderer, bool mute, const CActionSlotRef& slot);
  int GetCurrentTransportActions(const CUpnpDeviceRef& renderer);
  // The entry after the current one, for a renderer that offers it (no gap).
  int PushNextFileToDevice(const CUpnpDeviceRef& renderer, const std::string& uri, const std::string& metadata,
                           const CActionSlotRef& slot);
  // Polls for a renderer whose events do not come: the answers are stored as
  // its TransportState, and CurrentTrackURI, CurrentTrackDuration and
  // RelativeTimePosition.
  int GetTransportInfo(const CUpnpDeviceRef& renderer, const CActionSlotRef& slot);
  int GetPositionInfo(const CUpnpDeviceRef& renderer, const CActionSlotRef& slot);
  // The renderer does not answer any more: the control point forgets its
  // device, so that its next announcement finds it again.
  void ForgetRenderer(const std::string& uuid);

  // ---- The remote-player threads' wake-ups, by renderer UUID.
  void AddWatcher(const std::string& uuid, IRendererWatcher* watcher);
  // Returns once no call of the watcher runs any more.
  void RemoveWatcher(IRendererWatcher* watcher);

private:
  struct CRenderer {
    CUpnpDeviceRef device;
    std::string root;  // UUID of the root device (itself, or the device holding it)
    bool sinksRead = false;
    std::vector<std::string> sinks;  // GetProtocolInfo's Sink, once read
  };
  bool OnMRAdded(const CUpnpDeviceRef& device, const std::string& root);
  void RecordRenderer(const CUpnpDevice& device);
  void OnMSAdded(const CUpnpDeviceRef& device);
  void OnTransportActions(int result, const CUpnpDevice& device, const CSoapAction& action);
  static void StoreAnswer(const CUpnpDevice& device, const CSoapAction& action);
  void Wake(const std::vector<std::string>& uuids);
  std::vector<std::string> Sinks(const CUpnpDeviceRef& renderer);
  int Send(const CUpnpDeviceRef& renderer, const char* serviceType, const char* name,
           const std::vector<std::pair<const char*, std::string>>& arguments, const CActionSlotRef& slot);
  CActionSlotRef TakeSlot(void* userData);
  CUpnpService* RendererService(const std::string& uuid, const char* type, int& result) const;
  static void LogObject(const CBrowsedObject& object);

  CControlPoint& m_controlPoint;
  CDevices& m_devices;
  IconFetcher m_fetchIcon;

  mutable std::mutex m_lock;  // the maps below
  std::map<std::string, CRenderer> m_renderers;  // UUID
  std::map<std::string, CUpnpDeviceRef> m_servers;    // UUID
  std::map<void*, std::pair<std::string, CActionSlotRef>> m_slots;  // sent, not answered: renderer UUID, slot

  std::recursive_mutex m_watcherLock;  // held while watchers are told
  std::multimap<std::string, IRendererWatcher*> m_watchers;
};
