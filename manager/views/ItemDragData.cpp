/*
 * Packs a drag of library items into one byte array and unpacks it again. ToMimeData writes the
 * version, the source folder, the tree flag, then the file IDs and the folder IDs, each list led
 * by its count. FromMimeData reads the same fields in the same order and widths, so the two have
 * to change together.
 */
#include "manager/views/ItemDragData.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>

namespace {

// Written as the first byte; FromMimeData refuses a payload with another number, so a changed
// layout needs a new one.
constexpr quint8 kVersion = 1;
// Bounds a list read from another program's drag.
constexpr quint32 kMaxIds = 10000000;

void WriteIds(QDataStream& out, const std::vector<int64_t>& ids) {
  out << static_cast<quint32>(ids.size());
  for (const int64_t id : ids) out << static_cast<qint64>(id);
}

bool ReadIds(QDataStream& in, std::vector<int64_t>& ids) {
  quint32 count = 0;
  in >> count;
  if (in.status() != QDataStream::Ok || count > kMaxIds) return false;
  ids.clear();
  // When the count promises more IDs than the bytes hold, the first failed read ends the loop and
  // the status check below rejects the list.
  for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
    qint64 id = 0;
    in >> id;
    ids.push_back(id);
  }
  return in.status() == QDataStream::Ok;
}

}  // namespace

std::unique_ptr<QMimeData> CItemDragData::ToMimeData() const {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out << kVersion << static_cast<qint64>(SourceFolderID) << FromTree;
  WriteIds(out, FileIDs);
  WriteIds(out, FolderIDs);
  auto mime = std::make_unique<QMimeData>();
  mime->setData(QString::fromLatin1(kMimeType), bytes);
  return mime;
}

bool CItemDragData::FromMimeData(const QMimeData* mime, CItemDragData& data) {
  if (!mime || !mime->hasFormat(QString::fromLatin1(kMimeType))) return false;
  const QByteArray bytes = mime->data(QString::fromLatin1(kMimeType));
  QDataStream in(bytes);
  quint8 version = 0;
  qint64 source = 0;
  // Reads go into this local, which is moved to the caller only after the last one succeeded.
  CItemDragData read;
  in >> version >> source >> read.FromTree;
  if (in.status() != QDataStream::Ok || version != kVersion) return false;
  if (!ReadIds(in, read.FileIDs) || !ReadIds(in, read.FolderIDs)) return false;
  read.SourceFolderID = source;
  data = std::move(read);
  return true;
}
