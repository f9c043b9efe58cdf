#include "manager/player/PlaylistModel.h"

#include <QColor>

#include "manager/shell/DisplayFormat.h"
#include "manager/shell/Msg.h"

namespace {

constexpr int kCaptions[CPlaylistModel::kColumns] = {0, 363, 354, 361, 359, 360, 353};

}  // namespace

void CPlaylistModel::SetEntries(std::vector<std::unique_ptr<CDBRemotePlayerFile>> entries) {
  beginResetModel();
  m_entries = std::move(entries);
  endResetModel();
}

int CPlaylistModel::FindRowByFileID(int64_t fileId) const {
  for (size_t i = 0; i < m_entries.size(); ++i)
    if (m_entries[i]->FileID == fileId) return static_cast<int>(i);
  return -1;
}

void CPlaylistModel::SetFileStatus(int64_t fileId, int status) {
  for (auto& entry : m_entries) entry->FileStatus = 0;
  if (const int row = FindRowByFileID(fileId); row >= 0) m_entries[static_cast<size_t>(row)]->FileStatus = status;
  if (!m_entries.empty()) Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, kColumns - 1), {Qt::ForegroundRole});
}

int CPlaylistModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

int CPlaylistModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant CPlaylistModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const CDBRemotePlayerFile& entry = Entry(index.row());
  if (role == Qt::ForegroundRole) {
    if (entry.FileStatus == 2) return QColor(0x00, 0xAA, 0x00);
    if (entry.FileStatus == 3) return QColor(0xAA, 0x00, 0x00);
    return {};
  }
  if (role != Qt::DisplayRole || !entry.Item) return {};
  const CDBItemFile& item = *entry.Item;
  switch (index.column()) {
    case 1: return QString::fromStdString(item.Title);
    case 2: return FormatDuration(item.Duration);
    case 3: return item.Rating;
    case 4: return item.Parental;
    case 5: return item.PlayCount;
    case 6: return FormatDate(item.DateLastPlayed.Value, true);
    default: return {};
  }
}

QVariant CPlaylistModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::ToolTipRole) || section < 0 ||
      section >= kColumns)
    return {};
  return kCaptions[section] ? QVariant(CMsg(kCaptions[section]).Text()) : QVariant(QString());
}
