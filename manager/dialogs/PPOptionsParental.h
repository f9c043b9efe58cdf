#pragma once
// The options' Parental Ratings page: the names of the levels 1..7. A name
// that changed (other than in case) is stored and tells the sheet that the
// names changed. GUI thread only.
#include "manager/dialogs/PropertyPage.h"

#include <array>

class CPSOptions;
class QLineEdit;

class CPPOptionsParental : public CPropertyPage {
  Q_OBJECT
public:
  static constexpr int kLevels = 7;

  explicit CPPOptionsParental(CPSOptions& sheet);

  void OnCreate() override;
  bool OnKillActive() override;
  bool OnApply() override;

  std::array<QLineEdit*, kLevels> Names{};  // level 1 first

private:
  CPSOptions& m_sheet;
};
