#pragma once
// The options' Advanced page: seven bits of the sheet's Setting9 (the other
// bits keep their values), updating disk folders while streaming, the code
// page of external subtitles and the thumbnail size (used at once). GUI
// thread only.
#include "manager/dialogs/PropertyPage.h"

#include <array>

class CPSOptions;
class QCheckBox;
class QComboBox;
class QLineEdit;

class CPPOptionsAdvanced : public CPropertyPage {
  Q_OBJECT
public:
  static constexpr int kSwitchCount = 7;
  static constexpr int kMinThumbnail = 160;
  static constexpr int kMaxThumbnail = 640;

  explicit CPPOptionsAdvanced(CPSOptions& sheet);

  void OnCreate() override;
  bool OnKillActive() override;
  bool OnApply() override;

  std::array<QCheckBox*, kSwitchCount> Switches{};  // in the order of the page
  QCheckBox* UpdateWhileStreaming = nullptr;
  QComboBox* CodePage = nullptr;
  QLineEdit* ThumbnailSize = nullptr;

private:
  CPSOptions& m_sheet;
};
