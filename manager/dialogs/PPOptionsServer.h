#pragma once
// The options' Server page: the server's name and port, how new client
// devices are admitted, play counting and whether the server's service starts
// at login (set through the server program's "setrunauto"/"setrunmanual").
// Register Service runs the server program with "update". GUI thread only.
#include "manager/dialogs/PropertyPage.h"

class CPSOptions;
class QCheckBox;
class QComboBox;
class QLineEdit;

class CPPOptionsServer : public CPropertyPage {
  Q_OBJECT
public:
  static constexpr const char* kNamePattern = "[0-9a-zA-Z' '()_-]{3,}";
  static constexpr const char* kPortPattern = "[0-9]{1,5}";

  explicit CPPOptionsServer(CPSOptions& sheet);

  void OnCreate() override;
  bool OnKillActive() override;
  bool OnApply() override;
  void OnRegisterService();

  QLineEdit* Name = nullptr;
  QLineEdit* Port = nullptr;
  QCheckBox* AllowConnection = nullptr;
  QCheckBox* SetDefaultRating = nullptr;
  QComboBox* DefaultRating = nullptr;
  QCheckBox* UseOnlyMac = nullptr;
  QCheckBox* StartWithLogin = nullptr;
  QLineEdit* Percent = nullptr;
  QCheckBox* ShowPlayCount = nullptr;
  QComboBox* PlayCountStyle = nullptr;

private:
  void ApplyEnableRules();

  CPSOptions& m_sheet;
};
