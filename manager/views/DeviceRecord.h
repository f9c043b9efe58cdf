#pragma once
// A row of the client-device lists: the device's picture (its stored one,
// else the built-in device picture) and one empty cell the view fills. A
// record made without a device logs "NULL item!" and has no cells. Owns the
// device. GUI thread.
#include <memory>

#include "core/db/DBDevice.h"
#include "manager/views/ReportRecord.h"

class CDeviceRecord : public CReportRecord {
public:
  static constexpr int kDevicePicture = 175;

  explicit CDeviceRecord(std::unique_ptr<CDBDevice> device);
  // Null for a record made without a device.
  CDBDevice* Device() const { return m_device.get(); }

private:
  std::unique_ptr<CDBDevice> m_device;
};
