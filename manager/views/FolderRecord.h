#pragma once
// A row of the item list for one child folder: picture, title, parental
// number and path; Year, Month and Track 0 and empty dates, so folders and
// files sort together in every column. Owns the folder item. GUI thread.
#include <memory>

#include "core/library/DBItemFolder.h"
#include "manager/views/ReportRecord.h"

struct CItemMarkupContext;

class CFolderRecord : public CReportRecord {
public:
  explicit CFolderRecord(std::unique_ptr<CDBItemFolder> folder);
  // As CFileRecord::SetMarkupContext.
  void SetMarkupContext(const CItemMarkupContext* context) { m_context = context; }
  QString MarkupOf(int column) const override;
  CRowColours Colours(int row) const override { return ShadeOddRows(row); }
  CDBItemFolder& Folder() const { return *m_folder; }

private:
  std::unique_ptr<CDBItemFolder> m_folder;
  const CItemMarkupContext* m_context = nullptr;
};
