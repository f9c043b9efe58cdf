#pragma once
// The options' Defaults page: what a double-click on a file does, the
// online service the video lookups start with, and the language priority
// sent to TheMovieDB. GUI thread only.
#include "manager/dialogs/PropertyPage.h"

class QComboBox;
class QLineEdit;

class CPPOptionsDefaults : public CPropertyPage {
  Q_OBJECT
public:
  static constexpr const char* kLanguagePattern = "^(^$|[a-z]{2}[',']{1},?|[a-z]{2}$)+";

  void OnCreate() override;
  bool OnKillActive() override;
  bool OnApply() override;

  QComboBox* DoubleClick = nullptr;
  QComboBox* Engine = nullptr;
  QLineEdit* Languages = nullptr;
};
