#pragma once
// The rows of the renderer playlist: one report record (CPlayerRecord) per
// queue entry of the selected renderers, in queue order: the item's picture,
// title, duration, ranking, parental rating, play count and last play, as the
// item list shows them; the playing entry's text green (status 2), red for
// status 3. Pictures come from a thumbnail cache (none: no pictures).
#include <QAbstractTableModel>

#include <memory>
#include <vector>

#include "core/library/DBRemotePlayerFile.h"

class CPlayerRecord;
class CThumbnailCache;

class CPlaylistModel : public QAbstractTableModel {
  Q_OBJECT
public:
  static constexpr int kColumns = 7;
  static constexpr int kPictureSide = 16;
  explicit CPlaylistModel(QObject* parent = nullptr);
  ~CPlaylistModel() override;

  // `pictures` (may be null) must outlive the model.
  void SetPictures(CThumbnailCache* pictures) { m_pictures = pictures; }
  void SetEntries(std::vector<std::unique_ptr<CDBRemotePlayerFile>> entries);
  const CDBRemotePlayerFile& Entry(int row) const;
  const CPlayerRecord& Record(int row) const { return *m_records[static_cast<size_t>(row)]; }
  // The first row showing `fileId`; -1 when none.
  int FindRowByFileID(int64_t fileId) const;
  // Every row to 0, then the first row of `fileId` to `status`.
  void SetFileStatus(int64_t fileId, int status);
  // The captions are loaded again (language change).
  void RetranslateHeaders() { Q_EMIT headerDataChanged(Qt::Horizontal, 0, kColumns - 1); }
  // The pictures that arrived are shown.
  void PicturesArrived();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
  std::vector<std::unique_ptr<CPlayerRecord>> m_records;
  CThumbnailCache* m_pictures = nullptr;
};
