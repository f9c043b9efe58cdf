#pragma once
// The options' Advanced page: seven bits of the sheet's Setting9 (the other
// bits keep their values), updating disk folders while streaming, the code
// page of external subtitles, the thumbnail size (used at once), and the
// keys and addresses of the online services (OnlineSettings; keys masked,
// never logged; an empty address keeps the service's default). GUI thread only.
#include "manager/dialogs/PropertyPage.h"

#include <array>
#include <string>
#include <vector>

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
  // The online services' fields in the order of OnlineServiceFields().
  std::vector<QLineEdit*> OnlineFields;

private:
  QWidget* MakeOnlineGroup();

  CPSOptions& m_sheet;
  std::vector<std::string> m_onlineValues;  // as stored when the page was made
};
