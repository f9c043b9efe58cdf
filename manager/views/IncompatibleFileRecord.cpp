/*
 * Copies a file's values into the cells and picture of a report row.
 */
#include "manager/views/IncompatibleFileRecord.h"

#include "manager/views/ItemMarkup.h"

CIncompatibleFileRecord::CIncompatibleFileRecord(std::unique_ptr<CDBItemFile> file) : m_file(std::move(file)) {
  // Read through m_file, since `file` is already moved from; it must not be null.
  const CDBItemFile& f = *m_file;
  Picture.itemId = f.ID;
  Picture.thumbnailId = f.ThumbnailID;
  Picture.type = f.Type;
  // The check cell must stay first, because Checked and SetChecked use Cells[0].
  Cells.push_back(CReportCell::Check(false));
  Cells.push_back(CReportCell::Thumbnail());
  Cells.push_back(CReportCell::Text(QString::fromStdString(f.Title)));
  Cells.push_back(CReportCell::Text(ContainerText(f)));
  Cells.push_back(CReportCell::Number(ECellKind::kDuration, f.Duration));
  Cells.push_back(CReportCell::Number(ECellKind::kSize, f.FileSize));
  Cells.push_back(CReportCell::FileName(QString::fromStdString(f.Path)));
}
