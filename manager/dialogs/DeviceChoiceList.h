#pragma once
// The "Device:" list the conversion and prepare-files dialogs share: the
// known client devices of the configuration database, each named by its
// definition. GUI thread; reads through the calling thread's configuration
// connection.
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class CDBDevice;
class CDevices;
class QComboBox;

class CDeviceChoiceList {
public:
  using DeviceList = std::vector<std::unique_ptr<CDBDevice>>;

  // "<name>: <IP address>", the name being the definition's name, the
  // friendly name with the definition's in brackets when they differ, or the
  // friendly name alone when the definition is not loaded.
  static QString EntryText(const CDBDevice& device);
  // Loads every Devices row into `devices` (definitions attached), then
  // empties `combo` and fills it: "<select device>" (data 0) first and
  // selected, one entry per device (data its ID).
  static void Fill(QComboBox* combo, const CDevices& definitions, DeviceList& devices);
  // The selected entry's device ID; 0 for none.
  static int64_t SelectedId(const QComboBox* combo);
  // Selects the entry of device `deviceId` (0: "<select device>"); false
  // when the list has none.
  static bool Select(QComboBox* combo, int64_t deviceId);
  // The selected device's row from `devices`, its definition attached;
  // null for none.
  static std::unique_ptr<CDBDevice> LoadSelected(const QComboBox* combo, CDevices& devices);
};
