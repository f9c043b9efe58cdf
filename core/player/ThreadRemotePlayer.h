#pragma once
// Plays the play queue of one renderer. Its thread waits for work (a started
// queue or a command) and, while a queue plays, follows the renderer's
// transport state as the renderer's events bring it (a wake-up per event and
// at least every 250 ms), moving on when a file has ended or a picture has
// been shown for the device's picture interval.
//
// The commands of the windows (Post*) are queued and run on this thread, so
// the caller never waits for the renderer; the blocking operations below them
// wait up to the action time-out for each answer and run on this thread (or
// in tests). One action waits for a renderer at a time.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/player/ActionSlot.h"
#include "core/player/VXMMediaController.h"
#include "kit/Thread.h"

class CDBDevice;
class CDBItemFile;
class IRemotePlayerNotifier;

class CThreadRemotePlayer : public CThread, public IRendererWatcher {
public:
  // Transport states as GetTransportState numbers them.
  enum EState { kUnknown = 0, kStopped = 1, kPlaying = 2, kTransitioning = 3, kPaused = 4, kNoMedia = 5 };
  static constexpr int kDefaultPictureInterval = 8000;  // ms, without a device row value
  static constexpr const char* kThreadName = "vxm-player";  // the OS thread's name

  struct Options {
    std::chrono::milliseconds actionTimeout{30000};  // per renderer action
    std::chrono::milliseconds startTimeout{25000};   // for PLAYING after Play
    std::chrono::milliseconds fallback{250};         // longest wait between state reads
  };

  // `controller` (may be null: no renderer) and `notifier` must outlive the thread.
  CThreadRemotePlayer(int64_t deviceId, CVXMMediaController* controller, IRemotePlayerNotifier& notifier,
                      Options options);
  CThreadRemotePlayer(int64_t deviceId, CVXMMediaController* controller, IRemotePlayerNotifier& notifier)
      : CThreadRemotePlayer(deviceId, controller, notifier, Options()) {}
  ~CThreadRemotePlayer() override;

  // Loads the device row, finds its renderer (by UUID; a row without one takes
  // the renderer at its IP address and keeps its UUID) and starts the thread.
  // 0 when it runs; -1 (with "Renderer device not found!" when no renderer
  // matched) otherwise. Calling thread.
  int Start() override;
  void Stop() override;

  // ---- Commands of the windows: queued for this thread, never waited for.
  // Starts the queue at `fileId` (0: after the current entry).
  void PostPlayFile(int64_t fileId);
  void PostNext();
  void PostPrevious();
  void PostPause();
  void PostResume();
  // Clears the play flag and stops the renderer.
  void PostStop();
  void PostMute(bool mute);
  // Plays one item without starting the queue (Play To Device).
  void PostPlayItem(int64_t fileId);
  // Files were added to the queue: playback of the queue is wanted.
  void QueueChanged();

  // ---- Blocking operations (this thread, or tests)
  void StartPlayback(const CDBItemFile& item);
  void PlayNextFile(int64_t fileId);
  void PlayPreviousFile();
  void WaitForDeviceToBeReady();
  void Mute() { Transport(kMute); }
  void Unmute() { Transport(kUnmute); }
  void PausePlayback() { Transport(kPause); }
  void ResumePlayback() { Transport(kResume); }
  void StopPlayback() { Transport(kStop); }

  // ---- State (any thread)
  bool IsMuted();
  bool MuteSupported() const { return m_muteSupported.load(); }
  int GetTransportState() const;
  int64_t DeviceID() const { return m_deviceId; }
  int64_t CurrentFile() const { return m_currentFile.load(); }
  const std::string& Name() const { return m_name; }
  bool PlayFlag() const { return m_play.load(); }
  void SetPlayFlag(bool play) { m_play.store(play); }

  // The renderer answered a Stop (control point's thread): the current entry
  // goes back to waiting.
  void OnFileStopped();
  // IRendererWatcher
  void OnRendererEvent() override;

protected:
  void Run() override;

private:
  enum ETransport { kMute, kUnmute, kPause, kResume, kStop };
  using Clock = std::chrono::steady_clock;

  void Post(std::function<void()> command);
  void Wake();
  // One round of following the renderer; false when the queue went idle.
  void FollowRenderer();
  // Waits for a renderer event, a command or Stop, at most until `until` and the fallback.
  void WaitForEvent(Clock::time_point until);
  bool WaitForPlaying(int64_t fileId);
  // Sends an action through `send` and waits for its answer: true when it
  // came within the time-out, with its result in `result`.
  bool Call(const std::function<int(const CActionSlotRef&)>& send, int& result, bool& sent);
  void Transport(ETransport kind);
  void SetFileStatus(int64_t fileId, int status);
  void StopCurrentFile();
  bool FindServer(CUpnpDeviceRef& server, std::string& serverAddress) const;
  std::chrono::milliseconds PictureInterval() const;
  void ReleaseConnections();

  const int64_t m_deviceId;
  CVXMMediaController* const m_controller;
  IRemotePlayerNotifier& m_notifier;
  const Options m_options;

  CUpnpDeviceRef m_renderer;
  std::unique_ptr<CDBDevice> m_device;
  std::string m_name;  // the renderer's UUID
  int m_serverPort = 0;

  std::atomic<bool> m_play{false};
  std::atomic<bool> m_queueActive{false};
  std::atomic<int> m_advance{0};  // 0 nothing, 1 next entry, 2 previous entry
  std::atomic<int64_t> m_currentFile{0};
  std::atomic<int> m_currentType{0};
  std::atomic<Clock::rep> m_lastTick;
  std::atomic<bool> m_muteSupported{true};

  std::mutex m_actionLock;  // one action waits for the renderer at a time
  mutable std::mutex m_lock;  // everything below
  std::condition_variable m_cond;
  bool m_wake = false;
  bool m_stopping = false;
  unsigned long long m_events = 0;
  std::deque<std::function<void()>> m_commands;
  std::vector<CActionSlotRef> m_sent;  // slots that may still be answered
};
