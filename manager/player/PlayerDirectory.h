#pragma once
// What the Remote Player pane needs of the rest of the manager: a renderer's
// remote player as the views drive it, and where the rows come from (the
// Devices table, the renderers on the network now, the players). The program
// uses the remote-player threads and the media controller; tests use fakes.
// GUI thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDBDevice;

class IPlayerControl {
public:
  virtual ~IPlayerControl() = default;
  // 0 unknown, 1 stopped, 2 playing, 3 transitioning, 4 paused, 5 no media.
  virtual int TransportState() const = 0;
  virtual bool MuteSupported() const = 0;
  virtual bool IsMuted() = 0;
  // None of these waits for the renderer.
  virtual void PlayFile(int64_t fileId) = 0;  // 0: the entry after the current one
  virtual void Stop() = 0;                    // the queue stops as well
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  virtual void Next() = 0;
  virtual void Previous() = 0;
  virtual void Mute(bool mute) = 0;
};

class IPlayerDirectory {
public:
  struct SRenderer {
    std::string uuid;
    std::string host;  // of its URL base
  };
  virtual ~IPlayerDirectory() = default;
  virtual std::vector<std::unique_ptr<CDBDevice>> Devices() = 0;
  virtual std::vector<SRenderer> Renderers() = 0;
  // The display name of a device definition ("" when unknown).
  virtual std::string DefinitionName(const std::string& definition) = 0;
  // The player of a device row: with `start`, made and started when it has
  // none yet. Null when it has none (or could not start).
  virtual IPlayerControl* Player(int64_t deviceId, bool start) = 0;
};
