#pragma once
// The device sheet's Advanced page: manufacturer extensions off, and bit 0
// of Advanced (capitalised folder titles); the other bits stay. GUI thread only.
#include "manager/dialogs/DlgDevicePage.h"

class QCheckBox;

class CDlgDevicePPAdvanced : public CDlgDevicePage {
  Q_OBJECT
public:
  explicit CDlgDevicePPAdvanced(CDBDevice& device, QWidget* parent = nullptr);
  bool SaveValues() override;

  QCheckBox* DisableExtensions = nullptr;
  QCheckBox* Capitalize = nullptr;
};
