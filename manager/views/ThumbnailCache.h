#pragma once
// The pictures of report rows. Stored pictures (by ThumbnailID) are read and
// decoded on a worker thread with its own main-database connection, only
// when a row asks while it is painted; until one arrives the row shows none,
// so painting never waits. Decoded pictures are kept, fitted to the box they
// were asked for, by item (kind and ID) and picture ID up to a bound, so a
// replaced picture is read again; built-in pictures are
// made once per size. A picture that does not decode is logged and replaced
// by the built-in file picture. Construct, ask and destroy on the GUI thread.
#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPair>
#include <QSize>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "manager/views/ReportCell.h"

class CThumbnailCache : public QObject {
  Q_OBJECT
public:
  static constexpr int kCacheKilobytes = 48 * 1024;
  static constexpr size_t kMaxQueued = 256;

  explicit CThumbnailCache(QObject* parent = nullptr);
  ~CThumbnailCache() override;

  // The picture of `picture` fitted into `box`; null while it is being read
  // (PictureReady follows) or when the item has none.
  QImage Picture(const CCellPicture& picture, QSize box);
  // A built-in picture in a `side` square.
  QImage BuiltIn(int id, int side);
  // Pictures asked for and not arrived yet.
  int Pending() const;
  // Forgets every kept picture (a library change may replace them).
  void Clear();

Q_SIGNALS:
  void PictureReady();

private:
  using CKey = QPair<qint64, qint64>;  // (item ID and kind, picture ID)
  struct CRequest {
    CKey key;
    CCellPicture picture;
    QSize box;
  };
  static CKey Key(const CCellPicture& picture);
  void Run();
  QImage Load(const CRequest& request) const;
  void Arrived(CKey key, const QImage& image, bool found);

  QCache<CKey, QImage> m_pictures;
  QHash<CKey, bool> m_none;  // read, and the library had no picture
  QHash<qint64, QImage> m_builtIn;
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<CRequest> m_queue;
  std::set<CKey> m_pending;
  bool m_stop = false;
  std::thread m_worker;
};
