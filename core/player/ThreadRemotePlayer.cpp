/*
 * Plays a device's queue on a network renderer from a thread of its own. Run takes posted commands
 * one at a time and, while the queue is active, calls FollowRenderer, which reads the renderer's
 * state, waits for events and moves on when a file ends. Both ways lead to StartPlayback, which
 * resolves an entry to a server URL, sets it on the renderer and plays it. Transport actions go
 * through Call, which waits for the answer in a slot. m_lock guards the commands, the wake flag,
 * the sent slots and the event count. Start must succeed first, since it finds the renderer's
 * name.
 */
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
#include "core/player/BrowsedObject.h"
#include "core/player/RemotePlayerNotifier.h"
#include "core/player/ServerChoice.h"
#include "kit/LogManager.h"
#include "kit/NetworkInterfaces.h"
#include "kit/Result.h"

namespace {

// String-table ids of the player's error dialogs.
constexpr int kMsgNotCompatible = 593, kMsgNotCompatibleHint = 594;
constexpr int kMsgItemNotFound = 595, kMsgItemNotFoundHint = 596;
constexpr int kMsgNoServer = 597, kMsgNoServerHint = 598;
constexpr int kMsgNoServerThere = 45960, kMsgNoServerThereHint = 45961;
constexpr int kMsgNoRenderer = 599;
constexpr size_t kMaxCommands = 16;

struct STransportTexts {
  const char* timeout;
  const char* failure;
};
// Transport indexes this table with its ETransport value, so the rows must keep the order of that
// enum. The arguments differ too: the timeout texts take device id and name, the failure texts
// name and result.
constexpr STransportTexts kTransportTexts[] = {
    {"Timeout while waiting for the device to mute: %lld (%s)", "Failed to mute device: %s: %d"},
    {"Timeout while waiting for the device to unmute: %lld (%s)", "Failed to unmute device: %s: %d"},
    {"Timeout while waiting for the device to pause: %lld (%s)", "Failed to pause device: %s: %d"},
    {"Timeout while waiting for the device to resume: %lld (%s)", "Failed to resume device: %s: %d"},
    {"Timeout while waiting for the device to stop: %lld (%s)", "Failed to stop device: %s: %d"},
};

// Host and port of an "http://host[:port]/..." URL (port 80 when absent); false otherwise.
bool HostPort(const std::string& url, std::string& host, int& port) {
  host = CDBMediaServerListener::UrlHost(url);
  if (host.empty())
    return false;
  port = 80;
  const size_t start = std::string("http://").size() + host.size();
  if (start < url.size() && url[start] == ':') {
    const size_t end = url.find_first_of("/?#", start + 1);
    return vxm::ParseInt(url.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1), port);
  }
  return true;
}

// Null when the database is missing or not open, so callers test one pointer and skip their
// database work.
CDB* MainDb() {
  CDB* db = CDB::GetDB(false);
  return db && db->IsOpen() ? db : nullptr;
}

// These two results count as silence even when they arrive through a completed slot; any other
// error shows that the renderer still answers.
bool Unanswered(int result) { return result == KIT_ERROR_CONNECTION_REFUSED || result == KIT_ERROR_TIMEOUT; }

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

// The thread is joined before the watcher is removed and the slots are cut loose, so Run no longer
// uses either. Stop comes first because it ends a Call in progress, for which the join would
// otherwise have to wait.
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
  // Needs both the device row and a matching renderer; without either it returns -1 and no thread
  // runs. Only the missing renderer is shown to the user.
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
    // Ends as the local address of the last renderer examined, which the error dialog shows when
    // none matched.
    foundOn = renderer->local_address;
    const std::string host = CDBMediaServerListener::UrlHost(renderer->url_base);
    LOG_VXMM(LOG_INFO, "Renderer: %s (%s)", renderer->uuid.c_str(), host.c_str());
    // A row with a UUID is matched by that alone, whatever its address is now. Only a row without
    // one is matched by address, and the UUID found is then stored in the row, so that the next
    // start can match by it.
    if (!m_device->DeviceUUID.empty()) {
      if (vxm::EqualsNoCase(m_device->DeviceUUID, renderer->uuid)) {
        m_name = renderer->uuid;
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
    m_notifier.ShowError(kMsgNoRenderer, 0, foundOn);
    return -1;
  }
  // A name was found, so the controller gave a list and is not null here. The watcher is
  // registered before the thread starts, so that events are counted from its first wait on.
  m_controller->AddWatcher(m_name, this);
  return CThread::Start();
}

// Ends each kind of wait the thread can be in: condition waits through m_stopping, a Call through
// its slot. The slots are copied under m_lock but completed after it is released, because Call
// takes the same lock to remove its slot. The raised m_stops tells a start in progress that it was
// stopped.
void CThreadRemotePlayer::Stop() {
  std::vector<CActionSlotRef> sent;
  {
    std::lock_guard lock(m_lock);
    m_stopping = true;
    sent = m_sent;
  }
  ++m_stops;
  m_cond.notify_all();
  // A wait for an answer ends now.
  for (const CActionSlotRef& slot : sent) slot->Complete(KIT_ERROR_TERMINATED);
  CThread::Stop();
}

// Each turn runs one command or one pass of FollowRenderer, commands first. m_lock is released
// around both, since they take it themselves, and a command leaves the list before that, so Post
// can add others while it runs.
void CThreadRemotePlayer::Run() {
  pthread_setname_np(pthread_self(), kThreadName);
  LOG_VXMM(LOG_INFO, "Running remote player thread: %s", m_name.c_str());
  std::unique_lock lock(m_lock);
  while (!m_stopping) {
    // Idle: no time-out, no CPU, until a command, a started queue or Stop.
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
    // m_wake stays set while a queue is followed, so the wait above returns at once and the pauses
    // come from WaitForEvent. Once the queue is inactive, after a Stop for example, the flag has
    // to be cleared here or this loop would spin.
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

// Sends Run back to its wait without a time-out. The caller must not hold m_lock, which is taken
// here.
void CThreadRemotePlayer::GoIdle() {
  m_queueActive = false;
  std::lock_guard lock(m_lock);
  m_wake = false;
}

// ---------------------------------------------------------------------------
// Following the renderer

CUpnpDeviceRef CThreadRemotePlayer::Renderer() const {
  CUpnpDeviceRef renderer;
  // Looked up by name for each use and not kept in a member, so that a renderer that left is
  // noticed. Callers take an empty reference to mean that it is gone.
  if (m_controller)
    m_controller->FindRenderer(m_name, renderer);
  return renderer;
}

// When the renderer is gone, this clears the current file, the handed-over entry and the queue
// before it returns false, so a caller only has to return. The dialog is shown once per absence
// while something was playing or queued; m_goneTold holds back repeats until the renderer is seen
// again. StartPlayback passes asked, which shows it each time.
bool CThreadRemotePlayer::RendererHere(bool asked) {
  if (Renderer()) {
    m_goneTold = false;
    return true;
  }
  if (asked || ((m_currentFile || m_queueActive) && !m_goneTold)) {
    LOG_VXMM(LOG_SEVERE, "Renderer left the network, playback stopped: %s", m_name.c_str());
    m_notifier.ShowError(kMsgNoRenderer, 0, m_device ? m_device->DeviceFriendlyName : m_name);
    m_goneTold = true;
  }
  StopCurrentFile();
  m_play = false;
  m_nextFile = 0;
  m_nextUri.clear();
  m_rendererHasNext = false;
  GoIdle();
  m_notifier.PlayerChanged(m_deviceId);
  return false;
}

void CThreadRemotePlayer::FollowRenderer() {
  if (!RendererHere())
    return;
  PollWhenQuiet();
  // Tested again because the poll itself can lose the renderer: CountAnswer forgets it after too
  // many unanswered actions.
  if (!RendererHere())
    return;
  const int state = GetTransportState();
  // Copied once, as OnFileStopped can clear the member from another thread during this pass.
  const int64_t current = m_currentFile;
  if (state != m_loggedState) {
    m_loggedState = state;
    if (state != kPlaying)
      LOG_VXMM(LOG_INFO, "Waiting to start the queue with file: %lld, %d", static_cast<long long>(current), state);
  }
  if (!current) {
    LOG_VXMM(LOG_INFO, "Aborting, no file!");
    GoIdle();
    return;
  }
  if (m_queueEdited.exchange(false))
    m_nextTried = false;  // the entry to hand over may have changed
  FollowFile(state);
}

// One file: waits while it plays (or while a picture's time runs), moves on when it ended.
void CThreadRemotePlayer::FollowFile(int state) {
  const auto now = Clock::now();
  // m_lastTick is when the file was started or last seen paused. With an interval of 5000 ms, a
  // picture started at 100 s is over after 105 s. For other types the same moment is the limit for
  // PLAYING to appear before the file is given up.
  const Clock::time_point due = Clock::time_point(Clock::duration(m_lastTick.load())) + PictureInterval();
  const int64_t current = m_currentFile;
  const int type = m_currentType;
  const bool paused = state == kTransitioning || state == kPaused;
  if (paused) {
    // TRANSITIONING is treated like a pause, but it may also be the renderer's change to the entry
    // handed over, so that is checked first. Because the tick moves along with each pass, a paused
    // picture gets its whole interval again on resuming.
    if (!IsPicture(type) && FollowedToNext())
      return;
    m_lastTick = now.time_since_epoch().count();  // resuming does not skip
    WaitForEvent(now + m_options.fallback);
    return;
  }
  bool ended = false;
  if (IsPicture(type)) {
    ended = now > due;
  } else if (state == kPlaying) {
    // Remembered because STOPPED means the end only after PLAYING was seen. Before that the file
    // has merely not started, and the limit in due decides.
    m_sawPlaying = true;
    if (FollowedToNext())
      return;
    if (!m_nextTried && m_play)
      HandOverNext();
    // With a next URI handed over the renderer is left to change by itself; the position counts
    // only when there is none.
    ended = m_nextUri.empty() && PositionAtEnd();
    if (!ended) {
      WaitForEvent(now + m_options.fallback);
      return;
    }
  } else if (m_sawPlaying && (state == kStopped || state == kNoMedia)) {
    LOG_VXMM(LOG_INFO, "Aborting, stopped!");
    ended = true;  // it played and stopped: the file is over
  } else if (now > due) {
    LOG_VXMM(LOG_WARNING, "Not playing file: %lld (%d): %d", static_cast<long long>(current), type, state);
    ended = true;
  }
  if (!ended) {
    // One millisecond past due, because the tests above ask for now > due and a wake-up exactly at
    // due would not count.
    WaitForEvent(due + std::chrono::milliseconds(1));
    return;
  }
  if (m_play) {
    // Zero asks for the entry after the current one. m_currentFile is 0 afterwards when the queue
    // has ended, the entry could not be resolved or setting its URI got no answer; the player then
    // goes idle.
    PlayNextFile(0);
    if (m_currentFile)
      return;  // still following
  } else {
    StopCurrentFile();
  }
  GoIdle();
}

void CThreadRemotePlayer::WaitForEvent(Clock::time_point until) {
  std::unique_lock lock(m_lock);
  // No wait lasts longer than the fallback, so the state is read again even if an event is lost.
  // m_wake is left out of the condition below: it stays set while a queue is followed and would
  // end each wait at once.
  const auto limit = std::min(until, Clock::now() + m_options.fallback);
  const unsigned long long seen = m_events;
  m_cond.wait_until(lock, limit, [&] { return m_stopping || m_events != seen || !m_commands.empty(); });
}

// Only counts and stamps the event; the thread that wakes reads the state itself. The stamp also
// holds back PollWhenQuiet while events keep coming.
void CThreadRemotePlayer::OnRendererEvent() {
  {
    std::lock_guard lock(m_lock);
    ++m_events;
    m_lastEvent = Clock::now();
  }
  m_cond.notify_all();
}

// Asks the renderer only when it has been silent for the quiet time and the last poll is at least
// pollEvery old. The first question also serves as a sign of life, since Call passes its outcome
// to CountAnswer. The position is asked only for a current file that is not a picture.
void CThreadRemotePlayer::PollWhenQuiet() {
  const auto now = Clock::now();
  {
    std::lock_guard lock(m_lock);
    if (now - m_lastEvent < m_options.quiet)
      return;
  }
  if (now - m_lastPoll < m_options.pollEvery)
    return;
  m_lastPoll = now;
  int result = 0;
  bool sent = false;
  const bool answered = Call(
      [&](const CUpnpDeviceRef& renderer, const CActionSlotRef& slot) {
        return m_controller->GetTransportInfo(renderer, slot);
      },
      result, sent);
  if (!answered || result != KIT_SUCCESS || !m_currentFile || IsPicture(m_currentType))
    return;
  if (!Call([&](const CUpnpDeviceRef& renderer,
                const CActionSlotRef& slot) { return m_controller->GetPositionInfo(renderer, slot); },
            result, sent) ||
      result != KIT_SUCCESS)
    return;
  std::string relative, duration, track;
  m_controller->GetTransportVariable(m_name, "RelativeTimePosition", relative);
  m_controller->GetTransportVariable(m_name, "CurrentTrackDuration", duration);
  m_controller->GetTransportVariable(m_name, "CurrentTrackURI", track);
  const long long at = CBrowsedObject::ParseDuration(relative), length = CBrowsedObject::ParseDuration(duration);
  const bool ours = track.empty() || track == m_currentUri;
  // A poll at 0:03:20 of 0:03:20 raises the count to 1 and the next one to 2, which PositionAtEnd
  // takes as the end; a poll at 0:03:19 sets it back to 0. An unknown length or another track's
  // URI also gives 0.
  m_atEnd = ours && length > 0 && at >= length ? m_atEnd + 1 : 0;
}

// Twice in a row at the end while still PLAYING: a renderer that does not stop by itself.
bool CThreadRemotePlayer::PositionAtEnd() const { return m_atEnd >= 2; }

// The count in stops was read when StartPlayback began, so a Stop given during its earlier steps
// is noticed here too. False does not mean that the file failed: the caller still follows it
// unless it was stopped.
bool CThreadRemotePlayer::WaitForPlaying(int64_t fileId, unsigned stops) {
  const auto end = Clock::now() + m_options.startTimeout;
  for (;;) {
    if (GetTransportState() == kPlaying)
      return true;
    {
      std::lock_guard lock(m_lock);
      if (m_stopping)
        return false;
    }
    if (m_stops != stops || !Renderer())
      return false;
    if (CommandWaiting()) {
      // The command acts now; the file is followed as it starts.
      LOG_VXMM(LOG_INFO, "Command given while waiting for the file to start playing: %lld",
               static_cast<long long>(fileId));
      return false;
    }
    if (Clock::now() > end) {
      LOG_VXMM(LOG_SEVERE, "Timeout while waiting for the file to start playing: %lld, %d",
               static_cast<long long>(fileId), GetTransportState());
      return false;
    }
    PollWhenQuiet();
    // The poll may have brought PLAYING by its own answer, with no event to follow; without this
    // second look the thread could sleep although the file plays.
    if (GetTransportState() == kPlaying)
      return true;
    WaitForEvent(end);
  }
}

bool CThreadRemotePlayer::CommandWaiting() const {
  std::lock_guard lock(m_lock);
  return !m_commands.empty();
}

int CThreadRemotePlayer::GetTransportState() const {
  if (!m_controller)
    return kUnknown;
  std::string text;
  if (m_controller->GetTransportState(m_name, text) != KIT_SUCCESS)
    return kUnknown;
  // The position gives the constant: "PLAYING" at index 1 returns 2. The state constants must
  // therefore run from 1 in this order. A state not listed, such as RECORDING, becomes kUnknown.
  static constexpr const char* kNames[] = {"STOPPED", "PLAYING", "TRANSITIONING", "PAUSED_PLAYBACK",
                                           "NO_MEDIA_PRESENT"};
  for (int i = 0; i < 5; ++i) {
    if (vxm::EqualsNoCase(text, kNames[i]))
      return i + 1;
  }
  return kUnknown;
}

std::chrono::milliseconds CThreadRemotePlayer::PictureInterval() const {
  // In milliseconds; a missing device or an interval of zero or less gives the default.
  const int interval = m_device && m_device->ImagePlaybackInterval > 0 ? m_device->ImagePlaybackInterval
                                                                        : kDefaultPictureInterval;
  return std::chrono::milliseconds(interval);
}

// ---------------------------------------------------------------------------
// The next entry, handed over while one plays

void CThreadRemotePlayer::HandOverNext() {
  // Set before anything can fail, so that a file gets one attempt and not one per pass. An edited
  // queue clears it again in FollowRenderer.
  m_nextTried = true;
  m_nextFile = 0;
  m_nextUri.clear();
  if (!m_options.handOverNext || !m_controller->OffersNextUri(m_name))
    return;
  const int64_t current = m_currentFile;
  std::unique_ptr<CDBItemFile> item = NextEntry(current, false);
  // The loop setting is respected, but nothing is logged and a failed Resolve shows no dialog,
  // since the current file is still playing. The new URI must differ from the current one because
  // FollowedToNext recognises the change by URI alone.
  std::string uri, metadata;
  // A picture is started after its interval, the same file again by Play.
  const bool handOver = item && !IsPicture(item->Type) && item->ID != current && Resolve(*item, uri, metadata, false) &&
                        uri != m_currentUri;
  // With nothing to hand over but an earlier entry still set on the renderer, the call below
  // pushes empty texts to take that entry back. Otherwise the renderer could go on to a file that
  // an edit has moved or removed.
  if (!handOver && !m_rendererHasNext)
    return;
  int result = 0;
  bool sent = false;
  const bool answered = Call(
      [&](const CUpnpDeviceRef& renderer, const CActionSlotRef& slot) {
        return m_controller->PushNextFileToDevice(renderer, handOver ? uri : "", handOver ? metadata : "", slot);
      },
      result, sent);
  m_rendererHasNext = handOver && answered && result == KIT_SUCCESS;
  if (!m_rendererHasNext)
    return;
  // Stored only once the renderer has accepted the entry, since FollowedToNext and FollowFile rely
  // on these members to mean that it will move on by itself.
  m_nextFile = item->ID;
  m_nextUri = uri;
  m_nextType = item->Type;
  LOG_VXMM(LOG_INFO, "Next file handed over: %lld", static_cast<long long>(m_nextFile));
}

bool CThreadRemotePlayer::FollowedToNext() {
  if (!m_nextFile)
    return false;
  std::string track, transport;
  m_controller->GetTransportVariable(m_name, "CurrentTrackURI", track);
  m_controller->GetTransportVariable(m_name, "AVTransportURI", transport);
  // Either variable naming the next URI is enough. The entry then becomes the current one with the
  // state a fresh start would have, and the cleared m_nextTried lets the one after it be handed
  // over.
  if (track != m_nextUri && transport != m_nextUri)
    return false;
  SetFileStatus(m_currentFile, CDBRemotePlayerFile::kWaiting);
  LOG_VXMM(LOG_INFO, "Next file to play: %lld", static_cast<long long>(m_nextFile));
  m_currentFile = m_nextFile;
  m_currentType = m_nextType;
  m_currentUri = m_nextUri;
  m_nextFile = 0;
  m_nextUri.clear();
  m_nextTried = false;
  m_rendererHasNext = false;
  m_atEnd = 0;
  m_sawPlaying = true;
  m_lastTick = Clock::now().time_since_epoch().count();
  SetFileStatus(m_currentFile, CDBRemotePlayerFile::kPlaying);
  return true;
}

// ---------------------------------------------------------------------------
// Commands of the windows

void CThreadRemotePlayer::Post(std::function<void()> command) {
  {
    std::lock_guard lock(m_lock);
    // With 16 commands waiting the new one is dropped, not an older one, and the caller is not
    // told.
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
    // Turns the queue on, so that playback goes on after this file. PostPlayItem leaves the flag
    // as it is.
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
  // Flag and counter change on the caller's thread, because the command itself has to wait until
  // the running one returns.
  m_play = false;
  ++m_stops;  // before the command wakes a start that waits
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
  // Set before Wake, since Run clears m_wake again when it finds the queue inactive.
  m_queueActive = true;
  m_queueEdited = true;
  Wake();
}

// ---------------------------------------------------------------------------
// Actions

bool CThreadRemotePlayer::Call(const std::function<int(const CUpnpDeviceRef&, const CActionSlotRef&)>& send,
                               int& result, bool& sent) {
  // One action at a time: the lock is held until the answer or the time-out, so other callers
  // queue up here. True means that an answer came, and result counts only then; sent tells whether
  // the action went out at all.
  std::lock_guard action(m_actionLock);
  auto slot = std::make_shared<CActionSlot>(this);
  {
    // The stop test and the registration share one lock: either Stop finds this slot and completes
    // it, or this call sees m_stopping and sends nothing.
    std::lock_guard lock(m_lock);
    if (m_stopping) {
      sent = false;
      return false;
    }
    m_sent.push_back(slot);
  }
  const CUpnpDeviceRef renderer = Renderer();
  sent = renderer && send(renderer, slot) == 0;
  const bool answered = sent && slot->Wait(m_options.actionTimeout, result);
  {
    std::lock_guard lock(m_lock);
    // The stamp set below lies in the past on purpose. With a quiet time of 30 s and pollEvery of
    // 10 s it is 20 s ago, so the renderer counts as quiet again in 10 s. The maximum keeps a
    // newer event's stamp.
    std::erase(m_sent, slot);
    // An answer is a sign of life too: the next poll waits at least pollEvery.
    if (answered)
      m_lastEvent = std::max(m_lastEvent, Clock::now() - m_options.quiet + m_options.pollEvery);
  }
  if (!answered)
    slot->ForgetPlayer();  // a late answer changes nothing here
  // An action that never went out says nothing about the renderer and is not counted.
  if (sent)
    CountAnswer(answered, result);
  return answered;
}

// A renderer that answers nothing any more (its program ended, its host went)
// is forgotten; its next announcement finds it again.
void CThreadRemotePlayer::CountAnswer(bool answered, int result) {
  // Only failures in a row add up; one real answer, an error included, starts the count again.
  if (answered && !Unanswered(result)) {
    m_unanswered = 0;
    return;
  }
  if (++m_unanswered < kUnansweredLimit)
    return;
  // Reset first, so the renderer starts afresh when it is found again. RendererHere notices the
  // loss at its next test.
  m_unanswered = 0;
  m_controller->ForgetRenderer(m_name);
}

void CThreadRemotePlayer::Transport(ETransport kind) {
  if (!m_controller)
    return;
  int result = 0;
  bool sent = false;
  const bool answered = Call(
      [&](const CUpnpDeviceRef& renderer, const CActionSlotRef& slot) {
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
  // Done even when the renderer refused or did not answer, so that the player does not move on by
  // itself after a Stop.
  if (kind == kStop) {
    m_queueActive = false;
    m_nextFile = 0;
    m_nextUri.clear();
  }
}

// Stops the renderer unless it reports STOPPED or no media; an unknown state is stopped too. A
// failure is only logged, and the caller goes on.
void CThreadRemotePlayer::WaitForDeviceToBeReady() {
  const int state = GetTransportState();
  if (state == kStopped || state == kNoMedia || !m_controller)
    return;
  const bool play = m_play;
  const int64_t current = m_currentFile;
  int result = 0;
  bool sent = false;
  const bool answered = Call(
      [&](const CUpnpDeviceRef& renderer, const CActionSlotRef& slot) { return m_controller->Stop(renderer, slot); },
      result, sent);
  if (!answered)
    LOG_VXMM(LOG_SEVERE, "Timeout while waiting for the device to stop: %lld (%s)",
             static_cast<long long>(m_deviceId), m_name.c_str());
  else if (result != 0)
    LOG_VXMM(LOG_SEVERE, "Failed to stop device: %s: %d", m_name.c_str(), result);
  else
    LOG_VXMM(LOG_INFO, "Stopped device: %s", m_name.c_str());
  m_play = play;
  // OnFileStopped may have cleared this on another thread while the Stop was under way. PostNext
  // and PostPrevious look for the neighbour of this entry right afterwards and need it back.
  m_currentFile = current;
}

bool CThreadRemotePlayer::IsMuted() {
  if (!m_muteSupported || !m_controller)
    return false;
  uint32_t mute = 0;
  const int result = m_controller->GetMuteState(m_name, mute);
  // Only -1 switches the question off for later calls; other errors count as not muted this time.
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
  // With no current file, the next pass of FollowRenderer goes idle and does not start another
  // entry.
  m_currentFile = 0;
}

void CThreadRemotePlayer::SetFileStatus(int64_t fileId, int status) {
  // Zero stands for no file, so callers can pass m_currentFile unchecked. The windows are told
  // even when the database is not open.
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

std::unique_ptr<CDBItemFile> CThreadRemotePlayer::NextEntry(int64_t current, bool log) {
  CDB* db = MainDb();
  std::unique_ptr<CDBItemFile> item;
  if (!db)
    return item;
  int64_t found = 0, currentOrder = 0;
  db->GetRemotePlayerAdjacentFile(m_deviceId, item, current, true, found, currentOrder);
  // Detects the wrap by order: after the entry of order 3 the database may give the one of order
  // 1, and 1 < 3 drops it unless playback loops. Without a current entry there is nothing to wrap
  // from, and the check is skipped.
  if (item && current && !m_notifier.LoopPlayback()) {
    const int64_t foundOrder = db->GetRemotePlayerFileOrder(m_deviceId, found);
    if (foundOrder < currentOrder) {
      if (log)
        LOG_VXMM(LOG_INFO, "Not looping: %lld, %lld, %lld", static_cast<long long>(current),
                 static_cast<long long>(currentOrder), static_cast<long long>(foundOrder));
      item.reset();
    }
  }
  return item;
}

void CThreadRemotePlayer::PlayNextFile(int64_t fileId) {
  const int64_t current = m_currentFile;
  SetFileStatus(current, CDBRemotePlayerFile::kWaiting);
  std::unique_ptr<CDBItemFile> item;
  // A given entry is played whatever the loop setting; only 0 goes through NextEntry.
  if (fileId > 0) {
    if (CDB* db = MainDb())
      db->GetItemFile(fileId, item);
  } else {
    item = NextEntry(current, true);
  }
  if (!item) {
    m_currentFile = 0;  // the end of the queue: nothing plays
    return;
  }
  LOG_VXMM(LOG_INFO, "Next file to play: %lld", static_cast<long long>(item->ID));
  StartPlayback(*item);
}

void CThreadRemotePlayer::PlayPreviousFile() {
  const int64_t current = m_currentFile;
  SetFileStatus(current, CDBRemotePlayerFile::kWaiting);
  CDB* db = MainDb();
  std::unique_ptr<CDBItemFile> item;
  int64_t found = 0, currentOrder = 0;
  // Unlike NextEntry this does not ask for the loop setting: the entry the database gives is
  // played.
  if (db)
    db->GetRemotePlayerAdjacentFile(m_deviceId, item, current, false, found, currentOrder);
  if (!item) {
    m_currentFile = 0;
    return;
  }
  LOG_VXMM(LOG_INFO, "Previous file to play: %lld", static_cast<long long>(item->ID));
  StartPlayback(*item);
}

bool CThreadRemotePlayer::FindServer(CUpnpDeviceRef& server, std::string& serverAddress, bool& elsewhere) const {
  const CUpnpDeviceRef renderer = Renderer();
  CServerChoice choice;
  choice.serverPort = m_serverPort;
  choice.accessIp = m_device->DeviceAccessIP;
  choice.rendererLocal = renderer ? renderer->local_address : "";
  choice.rendererHost = renderer ? CDBMediaServerListener::UrlHost(renderer->url_base) : "";
  const std::string access = m_device->DeviceAccessIP + ":" + std::to_string(m_serverPort);
  const std::string local = choice.rendererLocal + ":" + std::to_string(m_serverPort);
  // Gives the same answer as Bound in the server choice, since the appended port holds no dot.
  if (access.find('.', 1) != std::string::npos)
    LOG_VXMM(LOG_INFO, "Looking for server on IP: %s (explicit NIC: %s)", local.c_str(), access.c_str());
  else
    LOG_VXMM(LOG_INFO, "Looking for server on IP: %s (any NIC)", local.c_str());
  if (CNetworkInterfaces::List(choice.interfaces, false) != 0) {
    LOG_VXMM(LOG_SEVERE, "Failed to retrieve IP addresses!");
    // Without interfaces no server counts as ours, so the search ends with none.
    choice.interfaces.clear();
  }
  if (CDBConfig* config = CDBConfig::GetDB(false, false); config && config->IsOpen())
    choice.ids = config->GetServerIDs();
  const std::vector<CUpnpDeviceRef> servers = m_controller->GetMediaServers();
  std::vector<CServerChoice::CServer> candidates;
  for (const CUpnpDeviceRef& candidate : servers) {
    CServerChoice::CServer entry{candidate->uuid, "", 0};
    // The result is not tested: the entry is added in any case, so that positions in candidates
    // and servers agree and the chosen index fits both.
    HostPort(candidate->url_base.empty() ? candidate->description_url : candidate->url_base, entry.host, entry.port);
    LOG_VXMM(LOG_INFO, "Checking server: %s (%s:%d)", candidate->uuid.c_str(), entry.host.c_str(), entry.port);
    candidates.push_back(entry);
  }
  const int chosen = choice.Choose(candidates, elsewhere);
  if (chosen < 0)
    return false;
  server = servers[static_cast<size_t>(chosen)];
  serverAddress = candidates[static_cast<size_t>(chosen)].host;
  return true;
}

// Finds the server, browses the entry there and picks the resource that suits the renderer. The
// outputs are written only on success. With tell false the failures are logged but no dialog
// appears.
bool CThreadRemotePlayer::Resolve(const CDBItemFile& item, std::string& uri, std::string& metadata, bool tell) {
  CUpnpDeviceRef server;
  std::string serverAddress;
  bool elsewhere = false;
  if (!FindServer(server, serverAddress, elsewhere)) {
    if (elsewhere) {
      const CUpnpDeviceRef renderer = Renderer();
      LOG_VXMM(LOG_SEVERE, "No server address on the renderer's network: %s",
               renderer ? CDBMediaServerListener::UrlHost(renderer->url_base).c_str() : "");
    } else {
      LOG_VXMM(LOG_SEVERE, "Running server not found!");
    }
    if (tell)
      m_notifier.ShowError(elsewhere ? kMsgNoServerThere : kMsgNoServer,
                           elsewhere ? kMsgNoServerThereHint : kMsgNoServerHint, "");
    return false;
  }
  LOG_VXMM(LOG_INFO, "Using server: %s (%s), renderer: %s (%lld)", server->friendly_name.c_str(),
           serverAddress.c_str(), m_device->DeviceFriendlyName.c_str(), static_cast<long long>(m_deviceId));
  // Entry 42 of type 1 for device 7 becomes "0I0I30I42I1D7".
  const std::string objectId = vxm::Format("0I0I30I%lldI%dD%lld", static_cast<long long>(item.ID), item.Type,
                                           static_cast<long long>(m_deviceId));
  const std::unique_ptr<CBrowsedObject> object = m_controller->DoBrowse(server, objectId);
  if (!object) {
    LOG_VXMM(LOG_SEVERE, "Item not found: %s", objectId.c_str());
    if (tell)
      m_notifier.ShowError(kMsgItemNotFound, kMsgItemNotFoundHint, "");
    return false;
  }
  uint32_t index = 0;
  if (!m_controller->OpenFileOnDevice(Renderer(), *object, index)) {
    LOG_VXMM(LOG_SEVERE, "Compatible resource not found for item: %s", objectId.c_str());
    if (tell)
      m_notifier.ShowError(kMsgNotCompatible, kMsgNotCompatibleHint, "");
    return false;
  }
  uri = object->resources[index].uri;
  metadata = object->didl;
  return true;
}

void CThreadRemotePlayer::StartPlayback(const CDBItemFile& item) {
  if (!m_device || !m_controller || !RendererHere(true))
    return;
  // Read before the browse and the waits, so that a Stop given during any of them shows as a
  // difference at the end.
  const unsigned stops = m_stops;
  // Stays 0 until the renderer has answered the new URI, so an early return leaves the player
  // without a current file and FollowFile goes idle.
  m_currentFile = 0;
  m_lastTick = Clock::now().time_since_epoch().count();
  m_currentType = item.Type;
  m_sawPlaying = false;
  m_currentUri.clear();
  m_nextFile = 0;
  m_nextUri.clear();
  m_nextTried = false;
  m_atEnd = 0;
  m_loggedState = -1;
  std::string uri, metadata;
  if (!Resolve(item, uri, metadata, true))
    return;
  // Comes after Resolve, so this step stops the renderer only for an entry whose URI is known.
  WaitForDeviceToBeReady();
  if (const int state = GetTransportState(); state != kStopped)
    LOG_VXMM(LOG_INFO, "Current device state: %d", state);
  int result = 0;
  bool sent = false;
  bool answered = Call(
      [&](const CUpnpDeviceRef& renderer, const CActionSlotRef& slot) {
        return m_controller->PushFileToDevice(renderer, uri, metadata, slot);
      },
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
  // An error result was only logged, and Play is still tried. The entry becomes current before
  // that, because PollWhenQuiet asks for the position only when there is a current file.
  m_currentFile = item.ID;
  m_currentUri = uri;
  m_lastTick = Clock::now().time_since_epoch().count();
  answered = Call([&](const CUpnpDeviceRef& renderer,
                      const CActionSlotRef& slot) { return m_controller->Play(renderer, slot); },
                  result, sent);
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
    // False when PLAYING was not seen in time or another command waits; FollowFile then keeps
    // looking for it.
    m_sawPlaying = WaitForPlaying(item.ID, stops);
    if (m_stops != stops)
      return;  // stopped meanwhile: the Stop that follows ends the entry
    SetFileStatus(item.ID, CDBRemotePlayerFile::kPlaying);
    LOG_VXMM(LOG_INFO, "State of file: %lld: %d", static_cast<long long>(item.ID), GetTransportState());
  }
  // Reached even when Play failed or got no answer: the entry is followed all the same and given
  // up if it does not play within the interval.
  m_queueActive = true;
  // Restarted because the waits above took time that must not count against a picture's interval.
  m_lastTick = Clock::now().time_since_epoch().count();
  Wake();
}
