#pragma once
// The device sheet's Transcoding page: converting incompatible files, the
// audio language priority, a forced aspect ratio (confirmed on every save),
// upscaling, the bitrate and picture-size limits and automatic conversion of
// new files. GUI thread only.
#include "manager/dialogs/DlgDevicePage.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSlider;

class CDlgDevicePPTranscoding : public CDlgDevicePage {
  Q_OBJECT
public:
  static constexpr const char* kLanguagePattern = "^(^$|[a-z]{3}[',']{1},?|[a-z]{3}$)+";
  static constexpr int kMinBitrate = 600;
  static constexpr int kMaxBitrate = 12000;
  static constexpr int kDefaultBitrate = 10000;

  explicit CDlgDevicePPTranscoding(CDBDevice& device, QWidget* parent = nullptr);
  bool SaveValues() override;

  QCheckBox* Transcode = nullptr;
  QLineEdit* Languages = nullptr;
  QCheckBox* ForceAspect = nullptr;
  QComboBox* Aspect = nullptr;
  QCheckBox* Upscale = nullptr;
  QCheckBox* LimitBitrate = nullptr;
  QSlider* Bitrate = nullptr;
  QLineEdit* BitrateText = nullptr;
  QCheckBox* LimitWidth = nullptr;
  QLineEdit* Width = nullptr;
  QCheckBox* LimitHeight = nullptr;
  QLineEdit* Height = nullptr;
  QCheckBox* AutoTranscode = nullptr;

private:
  void ApplyEnableRules();
};
