/*
 * Fills one item-list row from a file. The constructor pushes the cells in column order, so a
 * cell's index is its column number, and the merged pairs and MarkupOf rely on that. The cells
 * hold typed values, while the caption is built separately in MarkupOf.
 */
#include "manager/views/FileRecord.h"

#include "manager/views/ItemMarkup.h"

#include <QStringList>

namespace {

QString Utf8(const std::string& text) { return QString::fromStdString(text); }

// The values of a multi-value column, in their order, as the cell's sort key
// (its markup shows them; the cell itself draws nothing of its own then).
CReportCell Values(const CDBItemFile::MetadataList& list) {
  // Null and empty entries are skipped: "A", "" and "B" give "A; B". If nothing is left, the cell
  // is Empty.
  QStringList values;
  for (const auto& entry : list)
    if (entry && !entry->Data.empty()) values << Utf8(entry->Data);
  return values.isEmpty() ? CReportCell::Empty() : CReportCell::Natural(values.join(QStringLiteral("; ")));
}

}  // namespace

CFileRecord::CFileRecord(std::unique_ptr<CDBItemFile> file) : m_file(std::move(file)) {
  // Reads through m_file because the parameter has already been moved from. The file must not be
  // null.
  const CDBItemFile& f = *m_file;
  CCellPicture& picture = Picture;
  picture.itemId = f.ID;
  picture.thumbnailId = f.ThumbnailID;
  picture.type = f.Type;
  picture.subtype = 0;
  // Twenty pushes follow, columns 0 to 19. Inserting or dropping one shifts every later column, so
  // Merged below and FileRecordCell would have to follow, as would CFolderRecord, which uses the
  // same layout.
  Cells.reserve(20);
  Cells.push_back(CReportCell::Thumbnail());
  Cells.push_back(CReportCell::Natural(Utf8(f.Title)));
  Cells.push_back(CReportCell::Natural(ContainerText(f)));
  Cells.push_back(CReportCell::Number(ECellKind::kDuration, f.Duration));
  Cells.push_back(CReportCell::Number(ECellKind::kSize, f.FileSize));
  Cells.push_back(Values(f.Artists));
  Cells.push_back(CReportCell::Natural(Utf8(f.AlbumName)));
  Cells.push_back(Values(f.Creators));
  Cells.push_back(Values(f.AlbumArtists));
  Cells.push_back(Values(f.Genres));
  Cells.push_back(CReportCell::Number(ECellKind::kInt, f.Rating));
  Cells.push_back(CReportCell::Number(ECellKind::kInt, f.Parental));
  Cells.push_back(CReportCell::Number(ECellKind::kInt, f.PlayCount));
  Cells.push_back(CReportCell::Date(f.DateLastPlayed.Value, true));
  Cells.push_back(CReportCell::Number(ECellKind::kInt, f.Year));
  Cells.push_back(CReportCell::Number(ECellKind::kInt, f.Month));
  Cells.push_back(CReportCell::Number(ECellKind::kInt, f.TrackOrder));
  Cells.push_back(CReportCell::FileName(Utf8(f.Path)));
  Cells.push_back(CReportCell::Date(f.DateCreated.Value, true));
  Cells.push_back(CReportCell::Date(f.DateModified.Value, true));
  Preview = PreviewLine(f.Description);
  // Pairs of column indices: {1, 2} is title and container, {3, 4} duration and size, {18, 19} the
  // created and modified dates.
  Merged = {{1, 2}, {3, 4}, {6, 7}, {10, 11}, {12, 13}, {14, 15}, {18, 19}};
}

QString CFileRecord::MarkupOf(int column) const {
  // Without a context the caption is the one stored on the base record; with one it is built from
  // the file on each call.
  if (!m_context) return CReportRecord::MarkupOf(column);
  return CItemMarkup(m_context->widths).FileRecordCell(*m_file, column, m_context->count);
}
