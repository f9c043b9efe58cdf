#include "manager/dialogs/DlgFilePPOnlineMetadata.h"

#include "manager/dialogs/DlgFilePS.h"

CDlgFilePPOnlineMetadata::CDlgFilePPOnlineMetadata(CDlgFilePS& sheet) : m_sheet(sheet) {
  setObjectName(QStringLiteral("DlgFilePPOnlineMetadata"));
}

CDlgFilePPOnlineMetadata::~CDlgFilePPOnlineMetadata() = default;

void CDlgFilePPOnlineMetadata::OnCreate() { Load(); }

void CDlgFilePPOnlineMetadata::Load() {}
