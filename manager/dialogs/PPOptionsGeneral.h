#pragma once
// The options' General page: start with login (an XDG autostart entry), the
// window and tray preferences, the theme (previewed at once) and the resets
// of the saved layout and column widths, which act at once. GUI thread only.
#include "manager/dialogs/PropertyPage.h"

class CPSOptions;
class QCheckBox;
class QComboBox;

class CPPOptionsGeneral : public CPropertyPage {
  Q_OBJECT
public:
  explicit CPPOptionsGeneral(CPSOptions& sheet);

  void OnCreate() override;
  bool OnApply() override;

  QCheckBox* StartWithLogin = nullptr;
  QCheckBox* ShowSplash = nullptr;
  QCheckBox* StartMinimized = nullptr;
  QCheckBox* MinimizeOnClose = nullptr;
  QCheckBox* MinimizeToTray = nullptr;
  QCheckBox* AlwaysShowTray = nullptr;
  QCheckBox* CheckForUpdates = nullptr;
  QComboBox* Theme = nullptr;
  QCheckBox* LockLayout = nullptr;

  void OnResetLayout();
  void OnResetColumns();

private:
  void ApplyTrayRule();

  CPSOptions& m_sheet;
};
