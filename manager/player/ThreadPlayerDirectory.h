#pragma once
// The program's player directory: Devices rows from the configuration
// database, renderers from the media controller, one remote-player thread per
// renderer row (registered in the application's map, kept until the
// directory goes). GUI thread.
#include <map>
#include <memory>

#include "manager/player/PlayerDirectory.h"

class CDevices;
class CThreadRemotePlayer;
class CVXMMediaController;
class IRemotePlayerNotifier;

class CThreadPlayerDirectory : public IPlayerDirectory {
public:
  // All three must outlive the directory.
  CThreadPlayerDirectory(CVXMMediaController* controller, const CDevices* devices, IRemotePlayerNotifier& notifier);
  ~CThreadPlayerDirectory() override;

  std::vector<std::unique_ptr<CDBDevice>> Devices() override;
  std::vector<SRenderer> Renderers() override;
  std::string DefinitionName(const std::string& definition) override;
  IPlayerControl* Player(int64_t deviceId, bool start) override;

private:
  class CControl;
  CVXMMediaController* m_controller;
  const CDevices* m_devices;
  IRemotePlayerNotifier& m_notifier;
  std::map<int64_t, std::unique_ptr<CControl>> m_players;
};
