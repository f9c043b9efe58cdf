/*
 * Presents the playlist entries as table rows. SetEntries wraps each entry in a record, and data
 * reads the cell contents and text colour from that record. Status changes and arriving pictures
 * alter no rows, so they are announced as data changes for just the role concerned, while a new
 * list resets the model.
 */
#include "manager/player/PlaylistModel.h"

#include <QColor>
#include <QImage>

#include "manager/shell/Msg.h"
#include "manager/views/PlayerRecord.h"
#include "manager/views/ThumbnailCache.h"

namespace {

// Message ids of the captions by column; 0 marks the picture column, which has none.
constexpr int kCaptions[CPlaylistModel::kColumns] = {0, 363, 354, 361, 359, 360, 353};

}  // namespace

CPlaylistModel::CPlaylistModel(QObject* parent) : QAbstractTableModel(parent) {}

CPlaylistModel::~CPlaylistModel() = default;

void CPlaylistModel::SetEntries(std::vector<std::unique_ptr<CDBRemotePlayerFile>> entries) {
  beginResetModel();
  m_records.clear();
  for (auto& entry : entries) {
    // These values are read before the call below, because that call moves `entry` away and the
    // order in which arguments are evaluated is not fixed.
    const int64_t device = entry->DeviceID;
    const int32_t status = entry->FileStatus, order = entry->FileOrder;
    m_records.push_back(std::make_unique<CPlayerRecord>(std::move(entry), device, status, order));
  }
  endResetModel();
}

const CDBRemotePlayerFile& CPlaylistModel::Entry(int row) const { return Record(row).Entry(); }

int CPlaylistModel::FindRowByFileID(int64_t fileId) const {
  for (size_t i = 0; i < m_records.size(); ++i)
    if (m_records[i]->Entry().FileID == fileId) return static_cast<int>(i);
  return -1;
}

void CPlaylistModel::SetFileStatus(int64_t fileId, int status) {
  // Clearing all rows first leaves at most one row marked. With file ids 7, 9, 7, a status of 2
  // for file 7 marks row 0 only; an unknown id leaves no row marked.
  for (auto& record : m_records) record->SetFileStatus(0);
  if (const int row = FindRowByFileID(fileId); row >= 0) m_records[static_cast<size_t>(row)]->SetFileStatus(status);
  // The row marked before is not remembered, so the whole table is announced. An empty model has
  // no valid corner indexes, hence the check.
  if (!m_records.empty()) Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, kColumns - 1), {Qt::ForegroundRole});
}

void CPlaylistModel::PicturesArrived() {
  if (!m_records.empty()) Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
}

int CPlaylistModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_records.size());
}

int CPlaylistModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant CPlaylistModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const CPlayerRecord& record = Record(index.row());
  // The colour belongs to the row, so it is answered before the cell is looked up.
  if (role == Qt::ForegroundRole) {
    const QColor text = record.Colours(index.row()).text;
    return text.isValid() ? QVariant(text) : QVariant();
  }
  const CReportCell* cell = record.Cell(index.column());
  if (!cell) return {};
  if (role == Qt::DecorationRole && cell->kind == ECellKind::kThumbnail && m_pictures) {
    const QImage image = m_pictures->Picture(record.Picture, QSize(kPictureSide, kPictureSide));
    // No decoration while the cache has no picture; PicturesArrived makes the views ask again.
    if (image.isNull()) return {};
    // Fits the picture into the square and keeps its shape: 64 by 36 becomes 16 by 9.
    return image.scaled(kPictureSide, kPictureSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
    const QString text = CellDrawnText(*cell);
    return text.isEmpty() ? QVariant() : QVariant(text);
  }
  return {};
}

QVariant CPlaylistModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::ToolTipRole) || section < 0 ||
      section >= kColumns)
    return {};
  return kCaptions[section] ? QVariant(CMsg(kCaptions[section]).Text()) : QVariant(QString());
}
