#pragma once
// The "Online Metadata" page of the file properties (videos): searches an
// online source for the film, steps through the results and applies the
// ticked parts of one to the file and the General page's lists.
// GUI thread.
#include "manager/dialogs/PropertyPage.h"

class CDlgFilePS;

class CDlgFilePPOnlineMetadata : public CPropertyPage {
  Q_OBJECT
public:
  static constexpr int kPageId = 255;

  explicit CDlgFilePPOnlineMetadata(CDlgFilePS& sheet);
  ~CDlgFilePPOnlineMetadata() override;

  void OnCreate() override;
  void Load();

private:
  CDlgFilePS& m_sheet;
};
