#pragma once
// A row of the item list for one file: picture, title, container, duration,
// size, album, rating and parental numbers, play count and dates, track and
// path (the item list's 20 columns), the description as its preview line.
// Owns the file item. GUI thread.
#include <memory>

#include "core/library/DBItemFile.h"
#include "manager/views/ReportRecord.h"

struct CItemMarkupContext;

class CFileRecord : public CReportRecord {
public:
  explicit CFileRecord(std::unique_ptr<CDBItemFile> file);
  // Captions built from the file when asked, with `context` (borrowed; it
  // outlives the record); null: the captions stored with SetMarkup.
  void SetMarkupContext(const CItemMarkupContext* context) { m_context = context; }
  QString MarkupOf(int column) const override;
  CRowColours Colours(int row) const override { return ShadeOddRows(row); }
  CDBItemFile& File() const { return *m_file; }

private:
  std::unique_ptr<CDBItemFile> m_file;
  const CItemMarkupContext* m_context = nullptr;
};
