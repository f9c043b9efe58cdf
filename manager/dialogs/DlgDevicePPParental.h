#pragma once
// The device sheet's Access Control page: the device's rating limit, an
// alternative rating during daily hours and daily hours of blocking. Hours
// of a switch left off keep their stored values. GUI thread only.
#include "manager/dialogs/DlgDevicePage.h"

class QCheckBox;
class QComboBox;
class QTimeEdit;

class CDlgDevicePPParental : public CDlgDevicePage {
  Q_OBJECT
public:
  explicit CDlgDevicePPParental(CDBDevice& device, QWidget* parent = nullptr);
  bool SaveValues() override;

  QCheckBox* UseRating = nullptr;
  QComboBox* Rating = nullptr;
  QCheckBox* UseAltRating = nullptr;
  QTimeEdit* AltStart = nullptr;
  QTimeEdit* AltEnd = nullptr;
  QComboBox* AltRating = nullptr;
  QCheckBox* Block = nullptr;
  QTimeEdit* BlockStart = nullptr;
  QTimeEdit* BlockEnd = nullptr;

private:
  void ApplyEnableRules();
};
