/*
 * Stands in for the network in the player pictures, giving the same answers on every call.
 * Devices() supplies the stored rows and Renderers() the ones found on the network; the two lists
 * have to agree for a row to count as present. Player() hands out the control whose state the
 * views show.
 */
#pragma once
// Two renderers on the network with their Devices rows (IDs 1 and 2), both
// playing, for the pictures of the Remote Player pane.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/db/DBDevice.h"
#include "manager/player/PlayerDirectory.h"

// The commands do nothing, so the state stays at 2 whatever is pressed.
class CScenePlayer : public IPlayerControl {
public:
  int TransportState() const override { return 2; }
  bool MuteSupported() const override { return true; }
  bool IsMuted() override { return false; }
  void PlayFile(int64_t) override {}
  void Stop() override {}
  void Pause() override {}
  void Resume() override {}
  void Next() override {}
  void Previous() override {}
  void Mute(bool) override {}
};

class CSceneDirectory : public IPlayerDirectory {
public:
  std::vector<std::unique_ptr<CDBDevice>> Devices() override {
    std::vector<std::unique_ptr<CDBDevice>> rows;
    const char* names[] = {"Living Room Speaker", "Kitchen Radio"};
    for (int i = 0; i < 2; ++i) {
      auto row = std::make_unique<CDBDevice>();
      row->ID = i + 1;
      row->DeviceUUID = "scene-" + std::to_string(i + 1);
      row->IPAddress = "192.168.1." + std::to_string(20 + i);
      row->DeviceFriendlyName = names[i];
      rows.push_back(std::move(row));
    }
    return rows;
  }
  // Identifiers and addresses repeat what Devices() builds from its index; change both together.
  std::vector<SRenderer> Renderers() override { return {{"scene-1", "192.168.1.20"}, {"scene-2", "192.168.1.21"}}; }
  std::string DefinitionName(const std::string&) override { return "DLNA renderer (generic)"; }
  // The entry is made on first request, for any ID. Map nodes do not move, so earlier pointers
  // stay valid while the directory lives.
  IPlayerControl* Player(int64_t deviceId, bool) override { return &m_players[deviceId]; }

private:
  std::map<int64_t, CScenePlayer> m_players;
};
