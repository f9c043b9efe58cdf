// Pictures of report rows: built-in ones at once, stored ones read on the
// worker and fitted to the cell, a corrupt one replaced and logged.
#include <QBuffer>
#include <QImage>
#include <QTest>

#include "ManagerTestEnv.h"
#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/db/SQLiteSetup.h"
#include "manager/views/ThumbnailCache.h"

namespace {

// Drives the picture cache of report rows against a real database opened for the test. The test
// writes thumbnails straight into the database, asks the cache for them by id, waits until nothing
// is pending, and asks again. The first request for a stored picture only queues the read, so the
// result shows on a later call.
class ThumbnailCacheTest : public CManagerTestEnv {
protected:
  void SetUp() override {
    CManagerTestEnv::SetUp();
    CSQLiteSetup::Initialize();
    CDBFuncs::ResetForTest();
    m_db = CDB::GetDB(false);
    ASSERT_TRUE(m_db && m_db->IsOpen());
  }
  void TearDown() override {
    CDBFuncs::ResetForTest();
    CManagerTestEnv::TearDown();
  }
  int64_t Store(const QByteArray& bytes) {
    return m_db->AddThumbnail(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<uint32_t>(bytes.size()), 1);
  }
  static QByteArray Png(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
  }
  CDB* m_db = nullptr;
};

TEST_F(ThumbnailCacheTest, BuiltInStoredAndCorruptPictures) {
  CThumbnailCache cache;
  CCellPicture photoRoot;
  photoRoot.type = 30;
  photoRoot.subtype = 2;
  const QImage builtIn = cache.Picture(photoRoot, QSize(56, 56));
  EXPECT_EQ(builtIn.size(), QSize(56, 56));

  CCellPicture stored;
  stored.itemId = 7;
  // The picture keeps its proportions in the 100 by 56 cell: height limits it, 56/200 = 0.28, so
  // 300 by 200 becomes 84 by 56.
  stored.thumbnailId = Store(Png(300, 200));
  EXPECT_TRUE(cache.Picture(stored, QSize(100, 56)).isNull()) << "read on the worker, not while painting";
  QTRY_COMPARE_WITH_TIMEOUT(cache.Pending(), 0, 5000);
  EXPECT_EQ(cache.Picture(stored, QSize(100, 56)).size(), QSize(84, 56));

  CCellPicture corrupt;
  corrupt.itemId = 8;
  corrupt.type = 50;
  // The bytes start like a PNG but do not decode. The type is set because the replacement comes
  // from the built-in pictures.
  corrupt.thumbnailId = Store(QByteArray("\x89PNG not really", 15));
  cache.Picture(corrupt, QSize(56, 56));
  QTRY_COMPARE_WITH_TIMEOUT(cache.Pending(), 0, 5000);
  const QImage generic = cache.Picture(corrupt, QSize(56, 56));
  EXPECT_EQ(generic.size(), QSize(56, 56));
  EXPECT_EQ(LogCount("Unable to load thumbnail " + std::to_string(corrupt.thumbnailId) + " for report item 8"), 1);
  cache.Picture(corrupt, QSize(56, 56));
  EXPECT_EQ(LogCount("Unable to load thumbnail"), 1) << "kept, not read again";

  // An id with no stored row and no type set leaves nothing to fall back on, so the picture stays
  // null even after the worker is done.
  CCellPicture missing;
  missing.itemId = 9;
  missing.thumbnailId = 9999;
  cache.Picture(missing, QSize(56, 56));
  QTRY_COMPARE_WITH_TIMEOUT(cache.Pending(), 0, 5000);
  EXPECT_TRUE(cache.Picture(missing, QSize(56, 56)).isNull());
}

}  // namespace
