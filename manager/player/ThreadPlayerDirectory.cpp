/*
 * Backs the player pane with the real device table, media controller and remote-player threads.
 * Player creates one thread per device on demand, keeps it in `m_players` and registers it with
 * the application; later calls return the same control. StopPlayers ends the threads within a time
 * limit, and the destructor withdraws the registrations. Without a controller or an open database,
 * the lists are simply empty.
 */
#include "manager/player/ThreadPlayerDirectory.h"

#include <algorithm>

#include "core/db/DBConfig.h"
#include "core/db/DBDevice.h"
#include "core/devices/DBMediaServerListener.h"
#include "core/devices/Device.h"
#include "core/devices/Devices.h"
#include "core/player/ThreadRemotePlayer.h"
#include "kit/LogManager.h"
#include "manager/shell/VexmiraMediaApp.h"

// Owns one player thread and adapts it to the interface the views use. State queries read the
// player directly, while commands are posted to it, so the user interface does not wait for the
// renderer.
class CThreadPlayerDirectory::CControl : public IPlayerControl {
public:
  explicit CControl(std::unique_ptr<CThreadRemotePlayer> player) : m_player(std::move(player)) {}
  CThreadRemotePlayer& Player() { return *m_player; }
  int TransportState() const override { return m_player->GetTransportState(); }
  bool MuteSupported() const override { return m_player->MuteSupported(); }
  bool IsMuted() override { return m_player->IsMuted(); }
  void PlayFile(int64_t fileId) override { m_player->PostPlayFile(fileId); }
  void Stop() override { m_player->PostStop(); }
  void Pause() override { m_player->PostPause(); }
  void Resume() override { m_player->PostResume(); }
  void Next() override { m_player->PostNext(); }
  void Previous() override { m_player->PostPrevious(); }
  void Mute(bool mute) override { m_player->PostMute(mute); }

private:
  std::unique_ptr<CThreadRemotePlayer> m_player;
};

CThreadPlayerDirectory::CThreadPlayerDirectory(CVXMMediaController* controller, const CDevices* devices,
                                               IRemotePlayerNotifier& notifier)
    : m_controller(controller), m_devices(devices), m_notifier(notifier) {}

CThreadPlayerDirectory::~CThreadPlayerDirectory() {
  // The application holds plain pointers to these players. They are removed here because
  // `m_players` is destroyed only after this body, so the pointers stay valid until they are gone.
  CVexmiraMediaApp* app = CVexmiraMediaApp::Instance();
  for (const auto& [id, control] : m_players)
    if (app) app->RemotePlayerThreads().erase(id);
}

std::vector<std::unique_ptr<CDBDevice>> CThreadPlayerDirectory::Devices() {
  std::vector<std::unique_ptr<CDBDevice>> devices;
  if (CDBConfig* config = CDBConfig::GetDB(false, false); config && config->IsOpen()) config->GetDevices(devices);
  return devices;
}

namespace {

// The renderer's host: of its URL base, or of its description without one
// (a UPnP 1.1 device has none).
std::string HostOf(const CUpnpDevice& device) {
  return CDBMediaServerListener::UrlHost(device.url_base.empty() ? device.description_url : device.url_base);
}

}  // namespace

std::vector<IPlayerDirectory::SRenderer> CThreadPlayerDirectory::Renderers() {
  std::vector<SRenderer> renderers;
  std::vector<CUpnpDeviceRef> found;
  if (m_controller) m_controller->GetMediaRenderers(found);
  for (const CUpnpDeviceRef& device : found) renderers.push_back({device->uuid, HostOf(*device)});
  return renderers;
}

int CThreadPlayerDirectory::StopPlayers(std::chrono::milliseconds limit) {
  // Every player is told to stop before the first wait, so the threads wind down side by side.
  for (const auto& [id, control] : m_players) control->Player().Stop();
  // One deadline covers all players: with a limit of 3000 ms, if the first takes 1000 ms, the
  // second has at most 2000 ms left.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int running = 0;
  for (const auto& [id, control] : m_players) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Once the deadline has passed, the remaining players are still asked, with a wait of 0, so
    // those that have already ended are not counted as running.
    if (control->Player().Wait(static_cast<int>(std::max<int64_t>(0, left.count()))) == 0) continue;
    ++running;
    LOG_VXMM(LOG_WARNING, "Remote player thread did not stop in time: %lld", static_cast<long long>(id));
  }
  // The number of threads that did not end in time; 0 means all have stopped.
  return running;
}

// Lists the same renderers as Renderers, but with their friendly names as well.
std::vector<CRendererEntry> CThreadPlayerDirectory::GetMediaRenderers() {
  std::vector<CRendererEntry> entries;
  std::vector<CUpnpDeviceRef> found;
  if (m_controller) m_controller->GetMediaRenderers(found);
  for (const CUpnpDeviceRef& device : found)
    entries.push_back({device->friendly_name, HostOf(*device), device->uuid});
  return entries;
}

std::string CThreadPlayerDirectory::DefinitionName(const std::string& definition) {
  const CDevice* found = m_devices ? m_devices->GetDeviceDefinition(definition) : nullptr;
  // An unknown definition, or no device list at all, gives an empty name.
  return found ? found->Name : "";
}

IPlayerControl* CThreadPlayerDirectory::Player(int64_t deviceId, bool start) {
  // An existing player is returned whatever `start` and `m_closed` say; these two only govern
  // making a new one.
  if (const auto it = m_players.find(deviceId); it != m_players.end()) return it->second.get();
  if (!start || m_closed) return nullptr;
  auto player = std::make_unique<CThreadRemotePlayer>(deviceId, m_controller, m_notifier);
  // A player that fails to start is dropped before it is stored or registered, so a later call can
  // try again.
  if (player->Start() != 0) return nullptr;
  auto control = std::make_unique<CControl>(std::move(player));
  // The registered pointer stays valid when `control` moves into the map below, because the move
  // transfers ownership and leaves the player where it is.
  if (CVexmiraMediaApp* app = CVexmiraMediaApp::Instance()) app->SetThreadRemotePlayer(deviceId, &control->Player());
  return (m_players[deviceId] = std::move(control)).get();
}
