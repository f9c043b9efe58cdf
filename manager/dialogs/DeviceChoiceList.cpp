/*
 * Fills a combo box with the configured client devices and maps its selection back to a device.
 * Each entry carries the device ID as its data, with 0 for the prompt at the top, so selecting and
 * loading go by ID and not by position. Fill also hands the loaded rows to the caller.
 */
#include "manager/dialogs/DeviceChoiceList.h"

#include <QComboBox>

#include "common/StringUtils.h"
#include "core/db/DBConfig.h"
#include "core/db/DBDevice.h"
#include "core/devices/Devices.h"
#include "manager/shell/Msg.h"

namespace {
constexpr int kSelectDevice = 444;
}

QString CDeviceChoiceList::EntryText(const CDBDevice& device) {
  const std::string& friendly = device.DeviceFriendlyName;
  std::string name;
  // Without a definition there is no proper name to show, so the friendly name is used, or the
  // definition's key when that is empty.
  if (!device.Definition) {
    name = friendly.empty() ? device.DeviceDefinition : friendly;
  } else if (vxm::EqualsNoCase(friendly, device.Definition->Name) || friendly.empty()) {
    name = device.Definition->Name;
  } else {
    name = friendly + " (" + device.Definition->Name + ")";
  }
  return QStringLiteral("%1: %2").arg(QString::fromStdString(name), QString::fromStdString(device.IPAddress));
}

void CDeviceChoiceList::Fill(QComboBox* combo, const CDevices& definitions, DeviceList& devices) {
  combo->clear();
  combo->addItem(CMsg(kSelectDevice), QVariant::fromValue<qlonglong>(0));
  devices.clear();
  if (CDBConfig* config = CDBConfig::GetDB(false, true)) config->GetDevices(devices);
  for (auto& device : devices) {
    // Attached before EntryText, which takes the name from it.
    if (!device->Definition) device->Definition = definitions.GetDeviceDefinition(device->DeviceDefinition);
    combo->addItem(EntryText(*device), QVariant::fromValue<qlonglong>(device->ID));
  }
  combo->setCurrentIndex(0);
}

int64_t CDeviceChoiceList::SelectedId(const QComboBox* combo) {
  // No selection and the prompt both give 0, which LoadSelected turns into null.
  return combo->currentIndex() < 0 ? 0 : combo->currentData().toLongLong();
}

bool CDeviceChoiceList::Select(QComboBox* combo, int64_t deviceId) {
  const int index = combo->findData(QVariant::fromValue<qlonglong>(deviceId));
  if (index < 0) return false;
  combo->setCurrentIndex(index);
  return true;
}

// The caller owns the returned device, which is separate from the list that Fill loaded.
std::unique_ptr<CDBDevice> CDeviceChoiceList::LoadSelected(const QComboBox* combo, CDevices& devices) {
  const int64_t id = SelectedId(combo);
  if (id <= 0) return nullptr;
  std::unique_ptr<CDBDevice> device = devices.GetDeviceDB(id);
  if (device && !device->Definition) device->Definition = devices.GetDeviceDefinition(device->DeviceDefinition);
  return device;
}
