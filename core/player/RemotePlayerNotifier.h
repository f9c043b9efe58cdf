#pragma once
// What a remote-player thread tells the manager's windows. Called from the
// player's own thread and from the control point's threads; the manager posts
// each call to its user-interface thread (no window is touched here).
#include <cstdint>
#include <string>

class IRemotePlayerNotifier {
public:
  virtual ~IRemotePlayerNotifier() = default;
  // An error task dialog owned by the main window (error icon, OK, may be
  // cancelled): string-table ids of the main instruction and of the content;
  // a content id of 0 shows `content` as it is.
  virtual void ShowError(int instructionId, int contentId, const std::string& content) = 0;
  // The playlist row of `fileId` in the queue of `deviceId` shows `status`.
  virtual void SetFileStatus(int64_t deviceId, int64_t fileId, int status) = 0;
  // A command of the player of `deviceId` ended: views read its state again.
  virtual void PlayerChanged(int64_t deviceId) = 0;
  // Whether playback wraps from the last queue entry to the first.
  virtual bool LoopPlayback() = 0;
};
