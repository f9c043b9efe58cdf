#pragma once
// Opens the device dialog on one client device, so that the devices view
// does not depend on the dialog itself. GUI thread.
#include <cstdint>

class QWidget;

class IDeviceEditor {
public:
  virtual ~IDeviceEditor() = default;
  // Shows the dialog for the Devices row `deviceId` modally over `parent`;
  // true on OK (the dialog stored the changes).
  virtual bool EditDevice(QWidget* parent, int64_t deviceId) = 0;
};
