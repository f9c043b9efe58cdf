#pragma once
// The device sheet's General page: the device's name, its address and MAC
// (shown, never written), the device definition it is bound to with the
// definition's description, the local address it may use, the region of
// its video system and the image playback interval. GUI thread only.
#include <QStringList>

#include "manager/dialogs/DlgDevicePage.h"

class CDevices;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

class CDlgDevicePPGeneral : public CDlgDevicePage {
  Q_OBJECT
public:
  static constexpr int kMinInterval = 3;
  static constexpr int kMaxInterval = 180;

  // `definitions` (may be null: no definitions to choose from) outlives the page.
  CDlgDevicePPGeneral(CDBDevice& device, const CDevices* definitions, QWidget* parent = nullptr);
  bool SaveValues() override;

  // The local IPv4 addresses but 127.0.0.1 as "address: interface name".
  static QStringList LocalAddresses();

  QLineEdit* Name = nullptr;
  QLineEdit* Address = nullptr;
  QLineEdit* Mac = nullptr;
  QCheckBox* StaticDevice = nullptr;
  QComboBox* Definition = nullptr;
  QPlainTextEdit* Description = nullptr;
  QCheckBox* AllowAccess = nullptr;
  QComboBox* AccessAddress = nullptr;
  QCheckBox* Region = nullptr;
  QRadioButton* Ntsc = nullptr;
  QRadioButton* Pal = nullptr;
  QRadioButton* Japan = nullptr;
  QRadioButton* Korea = nullptr;
  QLineEdit* Interval = nullptr;

private:
  void PopulateNICs();
  void OnDefinitionChange();
  void SetUpRegionRadios();
  QRadioButton* RadioOf(int region) const;

  const CDevices* m_definitions;
  QButtonGroup* m_radios = nullptr;
};
