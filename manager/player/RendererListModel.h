#pragma once
// The rows of the renderer list: one per Devices row that matches a renderer
// on the network now; column 0 the device's picture (its stored one, else the
// built-in device picture; from a thumbnail cache, none without one), column 1
// the title, also as report markup (CMarkupDelegate::kMarkupRole).
#include <QAbstractTableModel>

#include <cstdint>
#include <string>
#include <vector>

class CThumbnailCache;

class CRendererListModel : public QAbstractTableModel {
  Q_OBJECT
public:
  struct SRow {
    int64_t deviceId = 0;
    std::string uuid;
    QString name, ip, definition;
    int64_t thumbnailId = 0;
  };
  static constexpr int kPictureSide = 16;
  using QAbstractTableModel::QAbstractTableModel;

  // `pictures` (may be null) must outlive the model.
  void SetPictures(CThumbnailCache* pictures) { m_pictures = pictures; }
  // The pictures that arrived are shown.
  void PicturesArrived();
  void SetRows(std::vector<SRow> rows);
  const SRow& Row(int row) const { return m_rows[static_cast<size_t>(row)]; }
  // The row whose UUID equals `uuid` without regard to case; -1 when none.
  int FindRowByDeviceUUID(const std::string& uuid) const;
  // "<name>, IP: <ip>, <definition>".
  static QString Title(const SRow& row);
  // The same as report markup, the name and IP in bold.
  static QString Markup(const SRow& row);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
  std::vector<SRow> m_rows;
  CThumbnailCache* m_pictures = nullptr;
};
