#pragma once
// A row of the item list for one file: picture, title, container, duration,
// size, album, rating and parental numbers, play count and dates, track and
// path (the item list's 20 columns), the description as its preview line.
// Owns the file item. GUI thread.
#include <memory>

#include "core/library/DBItemFile.h"
#include "manager/views/ReportRecord.h"

class CFileRecord : public CReportRecord {
public:
  explicit CFileRecord(std::unique_ptr<CDBItemFile> file);
  CRowColours Colours(int row) const override { return ShadeOddRows(row); }
  CDBItemFile& File() const { return *m_file; }

private:
  std::unique_ptr<CDBItemFile> m_file;
};
