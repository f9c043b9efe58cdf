/*
 * Fills an item-list row from a folder, using the same 20 columns as CFileRecord so that both
 * kinds can share one list. Columns that mean nothing for a folder get a filler cell, never a gap,
 * because a cell's index is its column number.
 */
#include "manager/views/FolderRecord.h"

#include "manager/views/ItemMarkup.h"

CFolderRecord::CFolderRecord(std::unique_ptr<CDBItemFolder> folder) : m_folder(std::move(folder)) {
  const CDBItemFolder& f = *m_folder;
  CCellPicture& picture = Picture;
  picture.itemId = f.ID;
  picture.thumbnailId = f.ThumbnailID;
  picture.type = f.Type;
  picture.subtype = f.Subtype;
  picture.folder = true;
  Cells.reserve(20);
  Cells.push_back(CReportCell::Thumbnail());
  Cells.push_back(CReportCell::Natural(QString::fromStdString(f.Title)));
  // Nine fillers, for columns 2 to 10, so that the parental number lands in column 11 as it does
  // for files.
  for (int column = 2; column <= 10; ++column) Cells.push_back(CReportCell::Empty());
  Cells.push_back(CReportCell::Number(ECellKind::kInt, f.Parental));
  Cells.push_back(CReportCell::Empty());
  Cells.push_back(CReportCell::Empty());
  // Year, month and track.
  for (int column = 14; column <= 16; ++column) Cells.push_back(CReportCell::Number(ECellKind::kInt, 0));
  Cells.push_back(CReportCell::FileName(QString::fromStdString(f.Path)));
  Cells.push_back(CReportCell::Empty());
  Cells.push_back(CReportCell::Empty());
  Preview = PreviewLine(f.Description);
  Merged = {{1, 9}, {10, 11}, {12, 16}, {18, 19}};
}

QString CFolderRecord::MarkupOf(int column) const {
  // Without a context, the caption stored on the record is used.
  if (!m_context) return CReportRecord::MarkupOf(column);
  return CItemMarkup(m_context->widths).FolderRecordCell(*m_folder, column);
}
