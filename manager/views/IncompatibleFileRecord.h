#pragma once
// A row of the files a device cannot play, with a check box to pick it: the
// check, picture, title, container, duration, size and path. Odd rows
// shaded. Owns the file. GUI thread.
#include <memory>

#include "core/library/DBItemFile.h"
#include "manager/views/ReportRecord.h"

class CIncompatibleFileRecord : public CReportRecord {
public:
  explicit CIncompatibleFileRecord(std::unique_ptr<CDBItemFile> file);
  CRowColours Colours(int row) const override { return ShadeOddRows(row); }
  CDBItemFile& File() const { return *m_file; }
  bool Checked() const { return Cells[0].number != 0; }
  void SetChecked(bool checked) { Cells[0].number = checked ? 1 : 0; }

private:
  std::unique_ptr<CDBItemFile> m_file;
};
