#pragma once
// The device sheet's Subtitles page: burned-in subtitles and how they look.
// Switching them on asks to build the font cache when fontconfig has none;
// switching them off offers to delete the device's subtitled conversions
// (for every device). The checks and runs happen on workers. GUI thread only.
#include "manager/dialogs/DlgDevicePage.h"

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

class CDlgDevicePPSubtitles : public CDlgDevicePage {
  Q_OBJECT
public:
  static constexpr const char* kLanguagePattern = "^(^$|[a-z]{3}[',']{1},?|[a-z]{3}$)+";
  static constexpr int kMinScale = 50;
  static constexpr int kMaxScale = 300;

  explicit CDlgDevicePPSubtitles(CDBDevice& device, QWidget* parent = nullptr);
  bool SaveValues() override;
  // Asks, then warms the cache up on a worker; false when declined.
  bool GenerateFontCache();
  // Deletes the device's subtitled conversions on a worker.
  void DeleteSubtitledFiles();

  QCheckBox* Burn = nullptr;
  QLineEdit* Languages = nullptr;
  QFontComboBox* Font = nullptr;
  QComboBox* Size = nullptr;
  QPushButton* Color = nullptr;
  QComboBox* Encoding = nullptr;
  QCheckBox* Scale = nullptr;
  QSlider* ScaleSlider = nullptr;
  QLineEdit* ScaleText = nullptr;

private:
  void ApplyEnableRules();
  void ShowColor();
  void OnChooseColor();

  int m_color = 0;
  int m_startFont = -1;  // the font list's entry at opening
};
