#pragma once
// Plays the play queue of one renderer. Its thread waits for work (a started
// queue or a command) and, while a queue plays, follows the renderer's
// transport state as the renderer's events bring it (a wake-up per event and
// at least every 250 ms); when no event came for a while it polls the
// renderer instead. It moves on when a file has ended (the renderer stopped
// after playing it, or its position stayed at the end) or a picture has been
// shown for the device's picture interval; where the renderer offers
// SetNextAVTransportURI the next file is handed over while one plays, and the
// renderer's move to it is followed. At the end of the queue, and when the
// renderer leaves, the thread goes idle and waits without a time-out.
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
  // Actions in a row that got no answer (refused, timed out) before the renderer counts as gone.
  static constexpr int kUnansweredLimit = 2;

  struct Options {
    std::chrono::milliseconds actionTimeout{30000};  // per renderer action
    std::chrono::milliseconds startTimeout{25000};   // for PLAYING after Play
    std::chrono::milliseconds fallback{250};         // longest wait between state reads
    std::chrono::milliseconds quiet{2000};           // no event for this long: poll
    std::chrono::milliseconds pollEvery{1000};       // while polling
    bool handOverNext = true;  // SetNextAVTransportURI where the renderer offers it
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
  // Clears the play flag and stops the renderer; a start still waiting for
  // the renderer to play gives up at once.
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
  void GoIdle();
  // One round of following the renderer while the queue is active.
  void FollowRenderer();
  void FollowFile(int state);
  // Waits for a renderer event, a command or Stop, at most until `until` and the fallback.
  void WaitForEvent(Clock::time_point until);
  // Waits until the renderer plays; false (at once) after a Stop, when the
  // renderer left, when a command waits or after the start time-out.
  bool WaitForPlaying(int64_t fileId, unsigned stops);
  bool CommandWaiting() const;
  // Polls the renderer when no event came for a while (at most every pollEvery).
  void PollWhenQuiet();
  // The renderer on the network now (its current reference); null when it left.
  CUpnpDeviceRef Renderer() const;
  // False when the renderer left: the queue stops, and the user is told once
  // (each time with `asked`, a start the user asked for).
  bool RendererHere(bool asked = false);
  // Sends an action through `send` and waits for its answer: true when it
  // came within the time-out, with its result in `result`.
  bool Call(const std::function<int(const CUpnpDeviceRef&, const CActionSlotRef&)>& send, int& result, bool& sent);
  void CountAnswer(bool answered, int result);
  void Transport(ETransport kind);
  void SetFileStatus(int64_t fileId, int status);
  void StopCurrentFile();
  // The entry after the current one; null at the end of the queue without
  // looping (said in the log when `log`).
  std::unique_ptr<CDBItemFile> NextEntry(int64_t current, bool log);
  // Browses our server for `item` and picks the resource the renderer
  // accepts; false (with `tell`, the user told why) when it cannot.
  bool Resolve(const CDBItemFile& item, std::string& uri, std::string& metadata, bool tell);
  // Ours for the renderer; false without one, `elsewhere` when ours have no
  // address on the renderer's network.
  bool FindServer(CUpnpDeviceRef& server, std::string& serverAddress, bool& elsewhere) const;
  // Hands the entry after the current one to a renderer that offers it.
  void HandOverNext();
  // The renderer moved to the entry handed over: it is the current one now.
  bool FollowedToNext();
  bool PositionAtEnd() const;
  std::chrono::milliseconds PictureInterval() const;
  static bool IsPicture(int type) { return type == 12 || type == 42; }
  void ReleaseConnections();

  const int64_t m_deviceId;
  CVXMMediaController* const m_controller;
  IRemotePlayerNotifier& m_notifier;
  const Options m_options;

  std::unique_ptr<CDBDevice> m_device;
  std::string m_name;  // the renderer's UUID
  int m_serverPort = 0;

  std::atomic<bool> m_play{false};
  std::atomic<bool> m_queueActive{false};
  std::atomic<int64_t> m_currentFile{0};
  std::atomic<int> m_currentType{0};
  std::atomic<Clock::rep> m_lastTick;
  std::atomic<bool> m_muteSupported{true};
  std::atomic<unsigned> m_stops{0};  // Stop commands given; a start that waits gives up on a change
  std::atomic<bool> m_queueEdited{false};

  // This thread only.
  bool m_sawPlaying = false;   // the current entry was seen PLAYING
  std::string m_currentUri;
  int64_t m_nextFile = 0;      // handed over with SetNextAVTransportURI
  std::string m_nextUri;
  int m_nextType = 0;
  bool m_nextTried = false;    // for the current entry
  bool m_rendererHasNext = false;
  int m_atEnd = 0;             // polls in a row that found the position at the end
  int m_unanswered = 0;
  bool m_goneTold = false;
  int m_loggedState = -1;
  Clock::time_point m_lastPoll{};

  std::mutex m_actionLock;  // one action waits for the renderer at a time
  mutable std::mutex m_lock;  // everything below
  std::condition_variable m_cond;
  bool m_wake = false;
  bool m_stopping = false;
  unsigned long long m_events = 0;
  Clock::time_point m_lastEvent{};  // or the last answer a poll waits behind
  std::deque<std::function<void()>> m_commands;
  std::vector<CActionSlotRef> m_sent;  // slots that may still be answered
};
