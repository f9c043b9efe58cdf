#pragma once
// The rows of the renderer playlist: one per queue entry of the selected
// renderers, in queue order; the playing entry's text green (status 2), red
// for status 3.
#include <QAbstractTableModel>

#include <memory>
#include <vector>

#include "core/library/DBRemotePlayerFile.h"

class CPlaylistModel : public QAbstractTableModel {
  Q_OBJECT
public:
  static constexpr int kColumns = 7;
  using QAbstractTableModel::QAbstractTableModel;

  void SetEntries(std::vector<std::unique_ptr<CDBRemotePlayerFile>> entries);
  const CDBRemotePlayerFile& Entry(int row) const { return *m_entries[static_cast<size_t>(row)]; }
  // The first row showing `fileId`; -1 when none.
  int FindRowByFileID(int64_t fileId) const;
  // Every row to 0, then the first row of `fileId` to `status`.
  void SetFileStatus(int64_t fileId, int status);
  // The captions are loaded again (language change).
  void RetranslateHeaders() { Q_EMIT headerDataChanged(Qt::Horizontal, 0, kColumns - 1); }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
  std::vector<std::unique_ptr<CDBRemotePlayerFile>> m_entries;
};
