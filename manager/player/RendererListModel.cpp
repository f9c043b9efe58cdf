/*
 * Lists renderers in two columns, a picture and a title. SetRows replaces all rows at once, and
 * data builds the title on request, as plain text for the display role and as markup for the
 * delegate's role. Pictures come from the cache, and PicturesArrived makes the views ask for them
 * again.
 */
#include "manager/player/RendererListModel.h"

#include <QImage>

#include "common/StringUtils.h"
#include "manager/player/MarkupDelegate.h"
#include "manager/shell/Msg.h"
#include "manager/views/DeviceRecord.h"
#include "manager/views/ThumbnailCache.h"

void CRendererListModel::SetRows(std::vector<SRow> rows) {
  // The reset invalidates the indexes that views hold, so a selection has to be found again, for
  // instance by UUID.
  beginResetModel();
  m_rows = std::move(rows);
  endResetModel();
}

// An empty `uuid` matches nothing, not even a row whose own UUID is empty.
int CRendererListModel::FindRowByDeviceUUID(const std::string& uuid) const {
  for (size_t i = 0; i < m_rows.size(); ++i)
    if (!uuid.empty() && vxm::EqualsNoCase(m_rows[i].uuid, uuid)) return static_cast<int>(i);
  return -1;
}

QString CRendererListModel::Title(const SRow& row) {
  const QString name = row.name.isEmpty() ? CMsg(484).Text() : row.name;
  // One arg call with all three values fills the places in a single pass, so a name containing
  // "%2" is kept as it is.
  return QStringLiteral("%1, IP: %2, %3").arg(name, row.ip, row.definition);
}

namespace {

QString Escaped(QString text) {
  // The ampersand must go first; otherwise it would escape the ampersands that the later
  // replacements insert.
  return text.replace(u'&', QStringLiteral("&amp;"))
      .replace(u'<', QStringLiteral("&lt;"))
      .replace(u'>', QStringLiteral("&gt;"))
      .replace(u'\'', QStringLiteral("&apos;"));
}

}  // namespace

QString CRendererListModel::Markup(const SRow& row) {
  const QString name = row.name.isEmpty() ? CMsg(484).Text() : row.name;
  return QStringLiteral("<TextBlock Padding='2,0,2,0'><Bold>%1</Bold>, IP: <Bold>%2</Bold>, %3</TextBlock>")
      .arg(Escaped(name), row.ip, Escaped(row.definition));
}

int CRendererListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CRendererListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

void CRendererListModel::PicturesArrived() {
  // Only the picture column is announced; with no rows there would be no valid index to send.
  if (!m_rows.empty()) Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
}

QVariant CRendererListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const SRow& row = m_rows[static_cast<size_t>(index.row())];
  if (index.column() == 0) {
    // Column 0 answers for the decoration role alone, and only when a cache is set.
    if (role != Qt::DecorationRole || !m_pictures) return {};
    CCellPicture picture;
    picture.itemId = row.deviceId;
    picture.thumbnailId = row.thumbnailId;
    // Exactly one source is used: a thumbnail id above 0 switches the built-in picture off,
    // otherwise the device picture is requested.
    picture.builtInId = row.thumbnailId > 0 ? 0 : CDeviceRecord::kDevicePicture;
    const QImage image = m_pictures->Picture(picture, QSize(kPictureSide, kPictureSide));
    if (image.isNull()) return {};
    return image.scaled(kPictureSide, kPictureSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  if (index.column() != 1) return {};
  // The plain title serves whatever asks for the display role; CMarkupDelegate reads the markup
  // role instead.
  if (role == Qt::DisplayRole) return Title(row);
  if (role == CMarkupDelegate::kMarkupRole) return Markup(row);
  return {};
}

QVariant CRendererListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return section == 1 ? QVariant(CMsg(363).Text()) : QVariant(QString());
}
