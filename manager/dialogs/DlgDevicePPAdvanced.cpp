/*
 * Shows two switches of the device record as check boxes and writes them back in SaveValues, which
 * has nothing to refuse and returns true.
 */
#include "manager/dialogs/DlgDevicePPAdvanced.h"

#include <QCheckBox>
#include <QVBoxLayout>

#include "core/db/DBDevice.h"
#include "manager/shell/Msg.h"

namespace {
constexpr int kCapitalizeBit = 0x1;
}

CDlgDevicePPAdvanced::CDlgDevicePPAdvanced(CDBDevice& device, QWidget* parent) : CDlgDevicePage(device, parent) {
  DisableExtensions = new QCheckBox(CMsg(48360), this);
  DisableExtensions->setChecked(device.DisableManufacturerExtensions);
  Capitalize = new QCheckBox(CMsg(48361), this);
  Capitalize->setChecked((device.Advanced & kCapitalizeBit) != 0);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(DisableExtensions);
  layout->addWidget(Capitalize);
  layout->addStretch(1);
}

bool CDlgDevicePPAdvanced::SaveValues() {
  CDBDevice& device = Device();
  device.DisableManufacturerExtensions = DisableExtensions->isChecked();
  // Sets or clears bit 0 alone: with Advanced at 6, ticking gives 7, and unticking that gives 6
  // again.
  device.Advanced = Capitalize->isChecked() ? device.Advanced | kCapitalizeBit : device.Advanced & ~kCapitalizeBit;
  return true;
}
