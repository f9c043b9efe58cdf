#include "core/db/DataVersion.h"

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>

#include <sys/stat.h>

#include "core/db/DBConnection.h"
#include "core/db/DBFuncs.h"

namespace {

// The WAL index (the "-shm" file) starts with two copies of its header; every
// commit writes the second, then the first. Two equal copies are a header no
// writer is changing; any commit changes it (its change counter, frame count
// or salts). Layout from SQLite's documented WAL-index format.
constexpr size_t kHeaderBytes = 48;
constexpr uint32_t kHeaderVersion = 3007000;
constexpr int kRegionBytes = 32768;  // the size SQLite maps the index in
using SHeader = std::array<unsigned char, kHeaderBytes>;

// True when `db` holds no transaction: neither one begun nor a statement that
// has started and is not reset (its snapshot may be older).
bool OutsideTransactions(sqlite3* db) {
  return sqlite3_get_autocommit(db) && sqlite3_txn_state(db, nullptr) == SQLITE_TXN_NONE;
}

// One file's watching connection. It keeps a SHARED lock on the file between
// its reads (WAL mode does), so no other connection can leave WAL mode or
// start the index afresh while it is open.
class CWatcher {
public:
  ~CWatcher() { Close(); }

  bool Watches(const char* path, const SDataFileId& file) const { return m_file == file && m_path == path; }

  // Opens `path`, which must still name `file` once open (else false).
  bool Open(const char* path, const SDataFileId& file) {
    Close();
    struct stat st {};
    if (sqlite3_open_v2(path, &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_PRIVATECACHE, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v3(m_db, "PRAGMA data_version", -1, SQLITE_PREPARE_PERSISTENT, &m_version, nullptr) !=
            SQLITE_OK ||
        stat(path, &st) != 0 ||
        SDataFileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)} != file) {
      Close();
      return false;
    }
    sqlite3_busy_timeout(m_db, CDBFuncs::RetryFigures().busyTimeoutMs);
    m_path = path;
    m_file = file;
    m_seen = -1;
    return true;
  }

  // The file's data version now; -1 when it cannot be read. Notes the index
  // header as it was before the version was read.
  int64_t Version() {
    m_headerSeen = ReadHeader(m_last);
    if (sqlite3_step(m_version) != SQLITE_ROW) {
      sqlite3_reset(m_version);
      m_headerSeen = false;
      return -1;
    }
    const int64_t version = sqlite3_column_int64(m_version, 0);
    sqlite3_reset(m_version);
    if (!m_mapTried) MapIndex();
    return version;
  }

  // True when the index header is the one seen before the last version: no
  // commit since, so the generation stands. Safe from several threads at once.
  bool Unchanged() const {
    SHeader now;
    return m_headerSeen && ReadHeader(now) && now == m_last;
  }

  void Close() {
    m_index = nullptr;
    m_mapTried = false;
    m_headerSeen = false;
    if (m_version) sqlite3_finalize(m_version);
    if (m_db) sqlite3_close_v2(m_db);
    m_version = nullptr;
    m_db = nullptr;
    m_path.clear();
    m_file = {};
  }

  int64_t m_seen = -1;
  uint64_t m_generation = 0;
  std::atomic<uint64_t> m_used = 0;  // when it last answered, for replacing the least used

private:
  // The first region of the index as this connection maps it (it stays
  // mapped until the connection closes); none outside WAL mode, where an
  // index file left from before would never change.
  void MapIndex() {
    m_mapTried = true;
    if (!InWalMode()) return;
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods || file->pMethods->iVersion < 2 || !file->pMethods->xShmMap)
      return;
    volatile void* region = nullptr;
    if (file->pMethods->xShmMap(file, 0, kRegionBytes, 0, &region) == SQLITE_OK)
      m_index = static_cast<volatile const unsigned char*>(region);
  }

  bool InWalMode() const {
    sqlite3_stmt* mode = nullptr;
    bool wal = false;
    if (sqlite3_prepare_v2(m_db, "PRAGMA journal_mode", -1, &mode, nullptr) == SQLITE_OK &&
        sqlite3_step(mode) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(mode, 0));
      wal = text && std::strcmp(text, "wal") == 0;
    }
    sqlite3_finalize(mode);
    return wal;
  }

  // A header no writer is changing, as the index holds it; false when none.
  bool ReadHeader(SHeader& header) const {
    if (!m_index) return false;
    SHeader second;
    for (size_t i = 0; i < kHeaderBytes; ++i) header[i] = m_index[i];
    std::atomic_thread_fence(std::memory_order_acquire);
    for (size_t i = 0; i < kHeaderBytes; ++i) second[i] = m_index[kHeaderBytes + i];
    uint32_t version = 0;
    std::memcpy(&version, header.data(), sizeof version);
    const bool initialised = header[12] != 0;
    return header == second && initialised && version == kHeaderVersion;
  }

  sqlite3* m_db = nullptr;
  sqlite3_stmt* m_version = nullptr;
  std::string m_path;
  SDataFileId m_file;
  volatile const unsigned char* m_index = nullptr;
  bool m_mapTried = false;
  SHeader m_last{};
  bool m_headerSeen = false;
};

struct SWatchers {
  // Shared: looking at a header; exclusive: using or changing a watcher.
  std::shared_mutex lock;
  std::array<CWatcher, CDataVersion::kMaxFiles> watchers;
  uint64_t next = 0;  // the last generation handed out, over all files
  std::atomic<uint64_t> clock = 0;

  CWatcher* Find(const char* path, const SDataFileId& file) {
    for (CWatcher& watcher : watchers)
      if (watcher.Watches(path, file)) return &watcher;
    return nullptr;
  }

  CWatcher* FindOrOpen(const char* path, const SDataFileId& file) {
    if (CWatcher* watcher = Find(path, file)) return watcher;
    CWatcher* spare = &watchers[0];
    for (CWatcher& watcher : watchers)
      if (watcher.m_used < spare->m_used) spare = &watcher;
    return spare->Open(path, file) ? spare : nullptr;
  }
};

SWatchers& Watchers() {
  static auto* watchers = new SWatchers;  // lives as long as the process
  return *watchers;
}

}  // namespace

uint64_t CDataVersion::Generation(const CDBConnection& connection) {
  sqlite3* db = connection.Handle();
  const SDataFileId& file = connection.FileId();
  if (!db || file == SDataFileId{} || !OutsideTransactions(db)) return 0;
  const char* path = sqlite3_db_filename(db, "main");
  if (!path || !*path) return 0;
  SWatchers& all = Watchers();
  {
    // Without a commit since the last look, no SQL is needed.
    std::shared_lock<std::shared_mutex> lock(all.lock);
    CWatcher* watcher = all.Find(path, file);
    if (watcher && watcher->Unchanged()) {
      watcher->m_used = ++all.clock;
      return watcher->m_generation;
    }
  }
  std::unique_lock<std::shared_mutex> lock(all.lock);
  CWatcher* watcher = all.FindOrOpen(path, file);
  if (!watcher) return 0;
  const int64_t version = watcher->Version();
  if (version < 0) {
    watcher->Close();
    return 0;
  }
  if (version != watcher->m_seen || watcher->m_generation == 0) {
    watcher->m_seen = version;
    watcher->m_generation = ++all.next;
  }
  watcher->m_used = ++all.clock;
  return watcher->m_generation;
}

void CDataVersion::Close() {
  SWatchers& all = Watchers();
  std::unique_lock<std::shared_mutex> lock(all.lock);
  for (CWatcher& watcher : all.watchers) {
    watcher.Close();
    watcher.m_generation = 0;
  }
}
