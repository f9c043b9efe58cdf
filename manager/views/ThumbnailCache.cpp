/*
 * Picture answers a painting row from the kept pictures or queues a request, and the worker in Run
 * loads it and posts the result back to Arrived. Arrived stores it and emits PictureReady, so the
 * next paint finds it. The queue, the pending keys and the stop flag are shared and need m_mutex;
 * the three picture containers are touched on the GUI thread alone and need no lock.
 */
#include "manager/views/ThumbnailCache.h"

#include <QApplication>

#include "manager/views/ReadableColours.h"

#include <QBuffer>
#include <QImageReader>
#include <QMetaObject>

#include <memory>

#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "kit/LogManager.h"
#include "manager/views/BuiltInPictures.h"

namespace {

constexpr int kMaxSide = 4096;

QImage Fit(const QImage& image, QSize box) {
  if (image.isNull() || (image.width() <= box.width() && image.height() <= box.height())) return image;
  int width = 0;
  int height = 0;
  CDBFuncs::ScaleToFit(image.width(), image.height(), box.width(), box.height(), width, height);
  return image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Stored pictures are outside input: the size is read first and a picture
// larger than kMaxSide on a side is not decoded.
QImage Decode(const uint8_t* bytes, uint32_t size) {
  // The array borrows the bytes without copying them, so they must outlive the decoding.
  QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QSize full = reader.size();
  // A side of 4096 passes and 4097 is refused, as is a picture whose size cannot be read before
  // decoding.
  if (!full.isValid() || full.width() > kMaxSide || full.height() > kMaxSide) return QImage();
  return reader.read();
}

}  // namespace

CThumbnailCache::CThumbnailCache(QObject* parent) : QObject(parent), m_pictures(kCacheKilobytes) {
  m_worker = std::thread([this] { Run(); });
}

CThumbnailCache::~CThumbnailCache() {
  {
    // Setting the flag under the lock keeps the worker from missing the wake-up between its test
    // and its wait. A load in progress is finished before the join returns.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
    m_queue.clear();
  }
  m_wake.notify_all();
  if (m_worker.joinable()) m_worker.join();
}

CThumbnailCache::CKey CThumbnailCache::Key(const CCellPicture& picture) {
  // File 5 gives 10 and folder 5 gives 11, so the two kinds cannot collide.
  return {picture.itemId * 2 + (picture.folder ? 1 : 0), picture.thumbnailId};
}

QImage CThumbnailCache::BuiltIn(int id, int side) {
  const bool dark = CReadableColours::IsDark(QApplication::palette());
  // The side takes the low 16 bits, so it must stay below 65536. ID 3, dark, side 56 gives 393216
  // + 65536 + 56 = 458808.
  const qint64 key = (static_cast<qint64>(id) << 17) | (static_cast<qint64>(dark) << 16) | side;
  auto found = m_builtIn.constFind(key);
  if (found != m_builtIn.constEnd()) return *found;
  const QImage image = CBuiltInPictures::Picture(id, side, dark);
  m_builtIn.insert(key, image);
  return image;
}

QImage CThumbnailCache::Picture(const CCellPicture& picture, QSize box) {
  if (picture.builtInId > 0) return BuiltIn(picture.builtInId, 56);
  if (picture.thumbnailId < 1) return BuiltIn(BuiltInPictureId(picture.type, picture.subtype, false), 56);
  const CKey key = Key(picture);
  if (const QImage* image = m_pictures.object(key)) return *image;
  if (m_none.contains(key)) return QImage();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A key stays pending from the ask until Arrived, so repainting does not queue it twice.
    if (m_pending.insert(key).second) {
      m_queue.push_back({key, picture, box});
      // The newest rows first; the oldest asks are dropped and asked again when painted.
      if (m_queue.size() > kMaxQueued) {
        // The ask that would make 257 drops the front one; its key must leave the pending set too,
        // or it could not be queued again.
        m_pending.erase(m_queue.front().key);
        m_queue.pop_front();
      }
    }
  }
  m_wake.notify_one();
  return QImage();
}

int CThumbnailCache::Pending() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<int>(m_pending.size());
}

void CThumbnailCache::Clear() {
  m_pictures.clear();
  m_none.clear();
}

void CThumbnailCache::Run() {
  for (;;) {
    CRequest request;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
      if (m_stop) break;
      request = m_queue.back();
      m_queue.pop_back();
    }
    bool found = true;
    QImage image = Load(request);
    if (image.isNull()) found = false;
    QMetaObject::invokeMethod(
        this, [this, key = request.key, image, found] { Arrived(key, image, found); }, Qt::QueuedConnection);
  }
  CDB::CloseDB(false);
}

QImage CThumbnailCache::Load(const CRequest& request) const {
  const CCellPicture& picture = request.picture;
  CDB* db = CDB::GetDB(false);
  std::unique_ptr<uint8_t[]> bytes;
  uint32_t size = 0;
  if (!db || !db->IsOpen() || !CDBFuncs::GetThumbnailImage(db, picture.thumbnailId, bytes, size)) return QImage();
  QImage image = Decode(bytes.get(), size);
  if (image.isNull()) {
    LOG_VXMM(LOG_SEVERE, "Unable to load thumbnail %lld for report item %lld",
             static_cast<long long>(picture.thumbnailId), static_cast<long long>(picture.itemId));
    // The substitute is kept under the item's own key, so the failure is not decoded and logged
    // again at the next paint.
    image = CBuiltInPictures::Picture(BuiltInPictureId(picture.type, picture.subtype, true), 56);
    if (image.isNull())
      LOG_VXMM(LOG_SEVERE, "Unable to load generic thumbnail %lld for report item %lld",
               static_cast<long long>(picture.thumbnailId), static_cast<long long>(picture.itemId));
  }
  return Fit(image, request.box);
}

void CThumbnailCache::Arrived(CKey key, const QImage& image, bool found) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending.erase(key);
  }
  if (found) {
    // The cost is in kilobytes like the cache bound, and at least 1: 12544 bytes (56 x 56 at 4
    // bytes) cost 12, 400 bytes cost 1.
    const int cost = std::max<int>(1, static_cast<int>(image.sizeInBytes() / 1024));
    m_pictures.insert(key, new QImage(image), cost);
  } else {
    m_none.insert(key, true);
  }
  Q_EMIT PictureReady();
}
