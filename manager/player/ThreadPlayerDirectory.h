#pragma once
// The program's player directory: Devices rows from the configuration
// database, renderers from the media controller (also for the main window's
// "Play To Device" menu), one remote-player thread per renderer row
// (registered in the application's map, kept until the directory goes). GUI
// thread.
#include <chrono>
#include <map>
#include <memory>

#include "manager/player/PlayerDirectory.h"
#include "manager/shell/RendererSource.h"

class CDevices;
class CThreadRemotePlayer;
class CVXMMediaController;
class IRemotePlayerNotifier;

class CThreadPlayerDirectory : public IPlayerDirectory, public IRendererSource {
public:
  // All three must outlive the directory; `controller` may come later.
  CThreadPlayerDirectory(CVXMMediaController* controller, const CDevices* devices, IRemotePlayerNotifier& notifier);
  ~CThreadPlayerDirectory() override;

  // Before the first player is made.
  void SetController(CVXMMediaController* controller) { m_controller = controller; }
  // The shutdown began: no player is made any more.
  void Close() { m_closed = true; }
  // Tells every player to stop, then waits for them within `limit` in all;
  // the number still running. After Close(), from any one thread.
  int StopPlayers(std::chrono::milliseconds limit);

  std::vector<std::unique_ptr<CDBDevice>> Devices() override;
  std::vector<SRenderer> Renderers() override;
  std::string DefinitionName(const std::string& definition) override;
  IPlayerControl* Player(int64_t deviceId, bool start) override;
  // IRendererSource
  std::vector<CRendererEntry> GetMediaRenderers() override;

private:
  class CControl;
  CVXMMediaController* m_controller;
  const CDevices* m_devices;
  IRemotePlayerNotifier& m_notifier;
  bool m_closed = false;
  std::map<int64_t, std::unique_ptr<CControl>> m_players;
};
