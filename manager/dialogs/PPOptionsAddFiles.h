#pragma once
// The options' Update Folders page: Setting1..Setting8 of the sheet's
// folder-update record (the sheet stores the record). GUI thread only.
#include "manager/dialogs/PropertyPage.h"

class CPSOptions;
class QCheckBox;

class CPPOptionsAddFiles : public CPropertyPage {
  Q_OBJECT
public:
  explicit CPPOptionsAddFiles(CPSOptions& sheet);

  void OnCreate() override;
  bool OnApply() override;

  QCheckBox* AddNew = nullptr;           // Setting1
  QCheckBox* DeleteMissing = nullptr;    // Setting2
  QCheckBox* UpdateExisting = nullptr;   // Setting3
  QCheckBox* ReloadThumbnails = nullptr; // Setting4
  QCheckBox* ExternalThumbs = nullptr;   // Setting5
  QCheckBox* LoadMetadata = nullptr;     // Setting6
  QCheckBox* CreateThumbs = nullptr;     // Setting7
  QCheckBox* LoadSubtitles = nullptr;    // Setting8

private:
  void ApplyEnableRules();

  CPSOptions& m_sheet;
};
