#include "core/player/ThreadRemotePlayer.h"

#include <pthread.h>

#include <algorithm>
#include <vector>

#include "common/StringUtils.h"
#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBDevice.h"
#include "core/devices/DBMediaServerListener.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBRemotePlayerFile.h"
#include "core/player/RemotePlayerNotifier.h"
#include "kit/LogManager.h"
#include "kit/NetworkInterfaces.h"
#include "kit/Result.h"

namespace {

// String-table ids of the player's error dialogs.
constexpr int kMsgNotCompatible = 593, kMsgNotCompatibleHint = 594;
constexpr int kMsgItemNotFound = 595, kMsgItemNotFoundHint = 596;
constexpr int kMsgNoServer = 597, kMsgNoServerHint = 598;
constexpr int kMsgNoRenderer = 599;
constexpr size_t kMaxCommands = 16;

struct STransportTexts {
  const char* timeout;
  const char* failure;
};
constexpr STransportTexts kTransportTexts[] = {
    {"Timeout while waiting for the device to mute: %lld (%s)", "Failed to mute device: %s: %d"},
    {"Timeout while waiting for the device to unmute: %lld (%s)", "Failed to unmute device: %s: %d"},
    {"Timeout while waiting for the device to pause: %lld (%s)", "Failed to pause device: %s: %d"},
    {"Timeout while waiting for the device to resume: %lld (%s)", "Failed to resume device: %s: %d"},
    {"Timeout while waiting for the device to stop: %lld (%s)", "Failed to stop device: %s: %d"},
};

// "host:port" of an "http://host[:port]/..." URL (port 80 when absent); "" otherwise.
std::string HostPort(const std::string& url) {
  const std::string host = CDBMediaServerListener::UrlHost(url);
  if (host.empty())
    return "";
  const size_t start = std::string("http://").size() + host.size();
  if (start < url.size() && url[start] == ':') {
    const size_t end = url.find_first_of("/?#", start);
    return host + url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  }
  return host + ":80";
}

CDB* MainDb() {
  CDB* db = CDB::GetDB(false);
  return db && db->IsOpen() ? db : nullptr;
}

}  // namespace

CThreadRemotePlayer::CThreadRemotePlayer(int64_t deviceId, CVXMMediaController* controller,
                                         IRemotePlayerNotifier& notifier, Options options)
    : m_deviceId(deviceId),
      m_controller(controller),
      m_notifier(notifier),
      m_options(options),
      m_lastTick(Clock::now().time_since_epoch().count()) {
  SetName("CThreadRemotePlayer");
}

CThreadRemotePlayer::~CThreadRemotePlayer() {
  Stop();
  StopAndJoin();
  if (m_controller)
    m_controller->RemoveWatcher(this);
  std::lock_guard lock(m_lock);
  for (const CActionSlotRef& slot : m_sent) slot->ForgetPlayer();
}

// ---------------------------------------------------------------------------
// Life

int CThreadRemotePlayer::Start() {
  LOG_VXMM(LOG_FINEST, "Started remote player thread");
  CDBConfig* config = CDBConfig::GetDB(false, false);
  if (config && config->IsOpen())
    config->GetDevice(m_deviceId, m_device);
  if (!m_device) {
    LOG_VXMM(LOG_SEVERE, "Could not find device in DB: %lld", static_cast<long long>(m_deviceId));
    return -1;
  }
  std::string serverName;
  config->GetServerNameAndPort(serverName, m_serverPort);
  std::vector<CUpnpDeviceRef> renderers;
  if (m_controller)
    m_controller->GetMediaRenderers(renderers);
  LOG_VXMM(LOG_INFO, "Checking available renderers: %d (%s) %s", static_cast<int>(renderers.size()),
           m_device->DeviceUUID.c_str(), m_device->IPAddress.c_str());
  std::string foundOn;
  for (const CUpnpDeviceRef& renderer : renderers) {
    if (!renderer)
      continue;
    m_renderer = renderer;
    foundOn = renderer->local_address;
    const std::string host = CDBMediaServerListener::UrlHost(renderer->url_base);
    LOG_VXMM(LOG_INFO, "Renderer: %s (%s)", renderer->uuid.c_str(), host.c_str());
    if (!m_device->DeviceUUID.empty()) {
      if (vxm::EqualsNoCase(m_device->DeviceUUID, renderer->uuid)) {
        m_name = m_device->DeviceUUID;
        break;
      }
    } else if (!host.empty() && vxm::EqualsNoCase(host, m_device->IPAddress)) {
      m_name = renderer->uuid;
      LOG_VXMM(LOG_WARNING, "Empty UUID found! Changing to: %s", m_name.c_str());
      m_device->DeviceUUID = m_name;
      config->UpdateDevice(*m_device);
      break;
    }
  }
  if (m_name.empty()) {
    m_renderer.reset();
    m_notifier.ShowError(kMsgNoRenderer, 0, foundOn);
    return -1;
  }
  m_controller->AddWatcher(m_renderer->uuid, this);
  return CThread::Start();
}

void CThreadRemotePlayer::Stop() {
  std::vector<CActionSlotRef> sent;
  {
    std::lock_guard lock(m_lock);
    m_stopping = true;
    sent = m_sent;
  }
  m_cond.notify_all();
  // A wait for an answer ends now.
  for (const CActionSlotRef& slot : sent) slot->Complete(KIT_ERROR_TERMINATED);
  CThread::Stop();
}

void CThreadRemotePlayer::Run() {
  pthread_setname_np(pthread_self(), kThreadName);
  LOG_VXMM(LOG_INFO, "Running remote player thread: %s", m_name.c_str());
  std::unique_lock lock(m_lock);
  while (!m_stopping) {
    m_cond.wait(lock, [this] { return m_stopping || m_wake || !m_commands.empty(); });
    if (m_stopping)
      break;
    if (!m_commands.empty()) {
      std::function<void()> command = std::move(m_commands.front());
      m_commands.pop_front();
      lock.unlock();
      command();
      m_notifier.PlayerChanged(m_deviceId);
      lock.lock();
      continue;
    }
    if (!m_queueActive) {
      LOG_VXMM(LOG_WARNING, "No queue to process!");
      m_wake = false;
      continue;
    }
    lock.unlock();
    FollowRenderer();
    lock.lock();
  }
  lock.unlock();
  LOG_VXMM(LOG_FINEST, "Stopped remote player thread");
  ReleaseConnections();
}

void CThreadRemotePlayer::ReleaseConnections() {
  CDB::CloseDB(false);
  CDBConfig::CloseDB(false);
}

// ---------------------------------------------------------------------------
// Following the renderer

void CThreadRemotePlayer::FollowRenderer() {
  const int state = GetTransportState();
  const int64_t current = m_currentFile;
  const auto now = Clock::now();
  if (state != kPlaying) {
    m_advance = 0;
    LOG_VXMM(LOG_INFO, "Waiting to start the queue with file: %lld, %d", static_cast<long long>(current), state);
    if (current) {
      if (state == kTransitioning || state == kPaused || state == kNoMedia) {
        WaitForEvent(now + m_options.fallback);
        m_lastTick = Clock::now().time_since_epoch().count();
        return;
      }
      if (state == kStopped)
        LOG_VXMM(LOG_INFO, "Aborting, stopped!");
    } else {
      LOG_VXMM(LOG_INFO, "Aborting, no file!");
    }
  }
  m_advance = 0;
  if (current) {
    const Clock::time_point due = Clock::time_point(Clock::duration(m_lastTick.load())) + PictureInterval();
    const int type = m_currentType;
    const bool picture = type == 12 || type == 42;
    if (state == kPlaying && !picture) {
      WaitForEvent(now + m_options.fallback);
    } else {
      if (state != kPlaying)
        LOG_VXMM(LOG_WARNING, "Not playing file: %lld (%d): %d", static_cast<long long>(current), type, state);
      if (now > due)
        m_advance = 1;
      else
        WaitForEvent(due + std::chrono::milliseconds(1));
    }
  }
  if (m_play) {
    if (m_advance == 1)
      PlayNextFile(0);
    else if (m_advance == 2)
      PlayPreviousFile();
    if (m_play && m_currentFile)
      return;  // still following
  }
  m_queueActive = false;
  std::lock_guard lock(m_lock);
  m_wake = false;
}

void CThreadRemotePlayer::WaitForEvent(Clock::time_point until) {
  std::unique_lock lock(m_lock);
  const auto limit = std::min(until, Clock::now() + m_options.fallback);
  const unsigned long long seen = m_events;
  m_cond.wait_until(lock, limit, [&] { return m_stopping || m_events != seen || !m_commands.empty(); });
}

void CThreadRemotePlayer::OnRendererEvent() {
  {
    std::lock_guard lock(m_lock);
    ++m_events;
  }
  m_cond.notify_all();
}

bool CThreadRemotePlayer::WaitForPlaying(int64_t fileId) {
  const auto end = Clock::now() + m_options.startTimeout;
  int state = GetTransportState();
  while (state != kPlaying) {
    if (Clock::now() > end) {
      LOG_VXMM(LOG_SEVERE, "Timeout while waiting for the file to start playing: %lld, %d",
               static_cast<long long>(fileId), state);
      return false;
    }
    {
      std::lock_guard lock(m_lock);
      if (m_stopping)
        return false;
    }
    WaitForEvent(end);
    state = GetTransportState();
  }
  return true;
}

int CThreadRemotePlayer::GetTransportState() const {
  if (!m_controller)
    return kUnknown;
  std::string text;
  if (m_controller->GetTransportState(m_name, text) != KIT_SUCCESS)
    return kUnknown;
  static constexpr const char* kNames[] = {"STOPPED", "PLAYING", "TRANSITIONING", "PAUSED_PLAYBACK",
                                           "NO_MEDIA_PRESENT"};
  for (int i = 0; i < 5; ++i) {
    if (vxm::EqualsNoCase(text, kNames[i]))
      return i + 1;
  }
  return kUnknown;
}

std::chrono::milliseconds CThreadRemotePlayer::PictureInterval() const {
  const int interval = m_device && m_device->ImagePlaybackInterval > 0 ? m_device->ImagePlaybackInterval
                                                                        : kDefaultPictureInterval;
  return std::chrono::milliseconds(interval);
}

// ---------------------------------------------------------------------------
// Commands of the windows

void CThreadRemotePlayer::Post(std::function<void()> command) {
  {
    std::lock_guard lock(m_lock);
    if (m_commands.size() >= kMaxCommands) {
      LOG_VXMM(LOG_WARNING, "Remote player busy, command dropped: %s", m_name.c_str());
      return;
    }
    m_commands.push_back(std::move(command));
  }
  m_cond.notify_all();
}

void CThreadRemotePlayer::Wake() {
  {
    std::lock_guard lock(m_lock);
    m_wake = true;
  }
  m_cond.notify_all();
}

void CThreadRemotePlayer::PostPlayFile(int64_t fileId) {
  Post([this, fileId] {
    m_play = true;
    WaitForDeviceToBeReady();
    PlayNextFile(fileId);
  });
}

void CThreadRemotePlayer::PostNext() {
  Post([this] {
    WaitForDeviceToBeReady();
    PlayNextFile(0);
  });
}

void CThreadRemotePlayer::PostPrevious() {
  Post([this] {
    WaitForDeviceToBeReady();
    PlayPreviousFile();
  });
}

void CThreadRemotePlayer::PostPause() { Post([this] { PausePlayback(); }); }
void CThreadRemotePlayer::PostResume() { Post([this] { ResumePlayback(); }); }

void CThreadRemotePlayer::PostStop() {
  m_play = false;
  Post([this] { StopPlayback(); });
}

void CThreadRemotePlayer::PostMute(bool mute) { Post([this, mute] { Transport(mute ? kMute : kUnmute); }); }

void CThreadRemotePlayer::PostPlayItem(int64_t fileId) {
  Post([this, fileId] {
    std::unique_ptr<CDBItemFile> item;
    if (CDB* db = MainDb(); db && db->GetItemFile(fileId, item) && item)
      StartPlayback(*item);
  });
}

void CThreadRemotePlayer::QueueChanged() {
  m_play = true;
  m_queueActive = true;
  Wake();
}

// ---------------------------------------------------------------------------
// Actions

bool CThreadRemotePlayer::Call(const std::function<int(const CActionSlotRef&)>& send, int& result, bool& sent) {
  std::lock_guard action(m_actionLock);
  auto slot = std::make_shared<CActionSlot>(this);
  {
    std::lock_guard lock(m_lock);
    if (m_stopping) {
      sent = false;
      return false;
    }
    m_sent.push_back(slot);
  }
  sent = m_controller && send(slot) == 0;
  const bool answered = sent && slot->Wait(m_options.actionTimeout, result);
  std::lock_guard lock(m_lock);
  std::erase(m_sent, slot);
  if (!answered) {
    slot->ForgetPlayer();  // a late answer changes nothing here
  }
  return answered;
}

void CThreadRemotePlayer::Transport(ETransport kind) {
  if (!m_controller)
    return;
  const CUpnpDeviceRef renderer = m_renderer;
  int result = 0;
  bool sent = false;
  const bool answered = Call(
      [&](const CActionSlotRef& slot) {
        switch (kind) {
          case kMute: return m_controller->SetMute(renderer, true, slot);
          case kUnmute: return m_controller->SetMute(renderer, false, slot);
          case kPause: return m_controller->Pause(renderer, slot);
          case kResume: return m_controller->Play(renderer, slot);
          case kStop: return m_controller->Stop(renderer, slot);
        }
        return -1;
      },
      result, sent);
  const STransportTexts& texts = kTransportTexts[kind];
  if (!answered)
    LOG_VXMM(LOG_SEVERE, texts.timeout, static_cast<long long>(m_deviceId), m_name.c_str());
  else if (result != 0)
    LOG_VXMM(LOG_SEVERE, texts.failure, m_name.c_str(), result);
  if (kind == kStop)
    m_queueActive = false;
}

void CThreadRemotePlayer::WaitForDeviceToBeReady() {
  const int state = GetTransportState();
  if (state == kStopped || state == kNoMedia || !m_controller)
    return;
  const bool play = m_play;
  const int64_t current = m_currentFile;
  m_advance = 0;
  int result = 0;
  bool sent = false;
  const CUpnpDeviceRef renderer = m_renderer;
  const bool answered =
      Call([&](const CActionSlotRef& slot) { return m_controller->Stop(renderer, slot); }, result, sent);
  if (!answered)
    LOG_VXMM(LOG_SEVERE, "Timeout while waiting for the device to stop: %lld (%s)",
             static_cast<long long>(m_deviceId), m_name.c_str());
  else if (result != 0)
    LOG_VXMM(LOG_SEVERE, "Failed to stop device: %s: %d", m_name.c_str(), result);
  else
    LOG_VXMM(LOG_INFO, "Stopped device: %s", m_name.c_str());
  m_play = play;
  m_currentFile = current;
}

bool CThreadRemotePlayer::IsMuted() {
  if (!m_muteSupported || !m_controller)
    return false;
  uint32_t mute = 0;
  const int result = m_controller->GetMuteState(m_name, mute);
  if (result == -1) {
    LOG_VXMM(LOG_INFO, "Failed to retrieve mute state, disabling: %s", m_name.c_str());
    m_muteSupported = false;
    return false;
  }
  return result == KIT_SUCCESS && mute != 0;
}

void CThreadRemotePlayer::OnFileStopped() {
  const int64_t current = m_currentFile;
  if (current) {
    if (CDB* db = MainDb())
      db->SetRemotePlayerFileStatus(current, m_deviceId, CDBRemotePlayerFile::kWaiting);
    CDB::CloseDB(false);  // the control point's thread keeps no connection
    m_notifier.SetFileStatus(m_deviceId, current, CDBRemotePlayerFile::kWaiting);
  }
  m_currentFile = 0;
}

void CThreadRemotePlayer::SetFileStatus(int64_t fileId, int status) {
  if (fileId <= 0)
    return;
  if (CDB* db = MainDb())
    db->SetRemotePlayerFileStatus(fileId, m_deviceId, status);
  m_notifier.SetFileStatus(m_deviceId, fileId, status);
}

void CThreadRemotePlayer::StopCurrentFile() {
  SetFileStatus(m_currentFile, CDBRemotePlayerFile::kWaiting);
  m_currentFile = 0;
}

// ---------------------------------------------------------------------------
// Moving in the queue

void CThreadRemotePlayer::PlayNextFile(int64_t fileId) {
  const int64_t current = m_currentFile;
  SetFileStatus(current, CDBRemotePlayerFile::kWaiting);
  CDB* db = MainDb();
  if (!db)
    return;
  std::unique_ptr<CDBItemFile> item;
  if (fileId > 0) {
    db->GetItemFile(fileId, item);
  } else {
    int64_t found = 0, currentOrder = 0;
    db->GetRemotePlayerAdjacentFile(m_deviceId, item, current, true, found, currentOrder);
    if (item && current && !m_notifier.LoopPlayback()) {
      const int64_t foundOrder = db->GetRemotePlayerFileOrder(m_deviceId, found);
      if (foundOrder < currentOrder) {
        LOG_VXMM(LOG_INFO, "Not looping: %lld, %lld, %lld", static_cast<long long>(current),
                 static_cast<long long>(currentOrder), static_cast<long long>(foundOrder));
        return;
      }
    }
  }
  if (!item)
    return;
  LOG_VXMM(LOG_INFO, "Next file to play: %lld", static_cast<long long>(item->ID));
  StartPlayback(*item);
}

void CThreadRemotePlayer::PlayPreviousFile() {
  const int64_t current = m_currentFile;
  SetFileStatus(current, CDBRemotePlayerFile::kWaiting);
  CDB* db = MainDb();
  if (!db)
    return;
  std::unique_ptr<CDBItemFile> item;
  int64_t found = 0, currentOrder = 0;
  db->GetRemotePlayerAdjacentFile(m_deviceId, item, current, false, found, currentOrder);
  if (!item)
    return;
  LOG_VXMM(LOG_INFO, "Previous file to play: %lld", static_cast<long long>(item->ID));
  StartPlayback(*item);
}

bool CThreadRemotePlayer::FindServer(CUpnpDeviceRef& server, std::string& serverAddress) const {
  const std::string access = m_device->DeviceAccessIP + ":" + std::to_string(m_serverPort);
  const bool bound = access.find('.', 1) != std::string::npos;
  const std::string local = (m_renderer ? m_renderer->local_address : "") + ":" + std::to_string(m_serverPort);
  if (bound)
    LOG_VXMM(LOG_INFO, "Looking for server on IP: %s (explicit NIC: %s)", local.c_str(), access.c_str());
  else
    LOG_VXMM(LOG_INFO, "Looking for server on IP: %s (any NIC)", local.c_str());
  std::vector<CNetworkInterface> interfaces;
  if (CNetworkInterfaces::List(interfaces, false) != 0) {
    LOG_VXMM(LOG_SEVERE, "Failed to retrieve IP addresses!");
    interfaces.clear();
  }
  for (const CUpnpDeviceRef& candidate : m_controller->GetMediaServers()) {
    const std::string address = HostPort(candidate->url_base.empty() ? candidate->description_url
                                                                     : candidate->url_base);
    LOG_VXMM(LOG_INFO, "Checking server: %s (%s)", candidate->uuid.c_str(), address.c_str());
    bool chosen = bound && vxm::EqualsNoCase(address, access);
    for (size_t i = 0; !bound && !chosen && i < interfaces.size(); ++i) {
      const CNetworkInterface& entry = interfaces[i];
      chosen = !entry.loopback && entry.address != "0.0.0.0" && vxm::EqualsNoCase(address, entry.address + access);
    }
    if (chosen) {
      server = candidate;
      serverAddress = candidate->local_address;
      return true;
    }
  }
  return false;
}

void CThreadRemotePlayer::StartPlayback(const CDBItemFile& item) {
  if (!m_device || !m_controller || !m_renderer)
    return;
  CUpnpDeviceRef server;
  std::string serverAddress;
  if (!FindServer(server, serverAddress)) {
    LOG_VXMM(LOG_SEVERE, "Running server not found!");
    StopCurrentFile();
    m_notifier.ShowError(kMsgNoServer, kMsgNoServerHint, "");
    return;
  }
  LOG_VXMM(LOG_INFO, "Using server: %s (%s), renderer: %s (%lld)", server->friendly_name.c_str(),
           serverAddress.c_str(), m_renderer->friendly_name.c_str(), static_cast<long long>(m_deviceId));
  const std::string objectId = vxm::Format("0I0I30I%lldI%dD%lld", static_cast<long long>(item.ID), item.Type,
                                           static_cast<long long>(m_deviceId));
  m_currentFile = 0;
  m_lastTick = Clock::now().time_since_epoch().count();
  m_currentType = item.Type;
  const std::unique_ptr<CBrowsedObject> object = m_controller->DoBrowse(server, objectId);
  if (!object) {
    LOG_VXMM(LOG_SEVERE, "Item not found: %s", objectId.c_str());
    m_notifier.ShowError(kMsgItemNotFound, kMsgItemNotFoundHint, "");
    return;
  }
  uint32_t index = 0;
  if (!m_controller->OpenFileOnDevice(m_renderer, *object, index)) {
    LOG_VXMM(LOG_SEVERE, "Compatible resource not found for item: %s", objectId.c_str());
    m_notifier.ShowError(kMsgNotCompatible, kMsgNotCompatibleHint, "");
    return;
  }
  const std::string& uri = object->resources[index].uri;
  WaitForDeviceToBeReady();
  if (const int state = GetTransportState(); state != kStopped)
    LOG_VXMM(LOG_INFO, "Current device state: %d", state);
  int result = 0;
  bool sent = false;
  const CUpnpDeviceRef renderer = m_renderer;
  bool answered = Call(
      [&](const CActionSlotRef& slot) { return m_controller->PushFileToDevice(renderer, uri, object->didl, slot); },
      result, sent);
  if (!sent)
    LOG_VXMM(LOG_SEVERE, "Failed to set URI for item: %s", uri.c_str());
  if (!answered) {
    LOG_VXMM(LOG_SEVERE, "Timeout while waiting for the device to set URI: %lld (%s)",
             static_cast<long long>(m_deviceId), m_name.c_str());
    return;
  }
  if (result != 0)
    LOG_VXMM(LOG_SEVERE, "Failed to set URI for item: %s: %d", uri.c_str(), result);
  m_currentFile = item.ID;
  m_lastTick = Clock::now().time_since_epoch().count();
  answered = Call([&](const CActionSlotRef& slot) { return m_controller->Play(renderer, slot); }, result, sent);
  if (!sent) {
    LOG_VXMM(LOG_SEVERE, "Failed to start playback: %lld", static_cast<long long>(item.ID));
  } else if (!answered) {
    LOG_VXMM(LOG_SEVERE, "Timeout while waiting for the device to start playing: %lld (%s)",
             static_cast<long long>(m_deviceId), m_name.c_str());
  } else {
    if (result != 0)
      LOG_VXMM(LOG_SEVERE, "Failed to start playback for item: %lld: %d", static_cast<long long>(item.ID), result);
    LOG_VXMM(LOG_INFO, "Started playback: %lld (%d): %d", static_cast<long long>(item.ID), result,
             GetTransportState());
    WaitForPlaying(item.ID);
    SetFileStatus(item.ID, CDBRemotePlayerFile::kPlaying);
    LOG_VXMM(LOG_INFO, "State of file: %lld: %d", static_cast<long long>(item.ID), GetTransportState());
  }
  m_queueActive = true;
  m_lastTick = Clock::now().time_since_epoch().count();
  Wake();
}
