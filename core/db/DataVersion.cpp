#include "core/db/DataVersion.h"

#include <array>
#include <mutex>
#include <string>

#include "core/db/DBFuncs.h"

namespace {

// True when a statement of `db` has started and is not reset: its snapshot may be older.
bool HasRunningStatement(sqlite3* db) {
  for (sqlite3_stmt* st = sqlite3_next_stmt(db, nullptr); st; st = sqlite3_next_stmt(db, st))
    if (sqlite3_stmt_busy(st)) return true;
  return false;
}

// One file's watching connection.
class CWatcher {
public:
  ~CWatcher() { Close(); }

  const std::string& Path() const { return m_path; }

  bool Open(const char* path) {
    Close();
    if (sqlite3_open_v2(path, &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_PRIVATECACHE, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v3(m_db, "PRAGMA data_version", -1, SQLITE_PREPARE_PERSISTENT, &m_version, nullptr) !=
            SQLITE_OK) {
      Close();
      return false;
    }
    sqlite3_busy_timeout(m_db, CDBFuncs::RetryFigures().busyTimeoutMs);
    m_path = path;
    m_seen = -1;
    return true;
  }

  // The file's data version now; -1 when it cannot be read.
  int64_t Version() {
    if (sqlite3_step(m_version) != SQLITE_ROW) {
      sqlite3_reset(m_version);
      return -1;
    }
    const int64_t version = sqlite3_column_int64(m_version, 0);
    sqlite3_reset(m_version);
    return version;
  }

  void Close() {
    if (m_version) sqlite3_finalize(m_version);
    if (m_db) sqlite3_close_v2(m_db);
    m_version = nullptr;
    m_db = nullptr;
    m_path.clear();
  }

  int64_t m_seen = -1;
  uint64_t m_generation = 0;
  uint64_t m_used = 0;  // when it last answered, for replacing the least used

private:
  sqlite3* m_db = nullptr;
  sqlite3_stmt* m_version = nullptr;
  std::string m_path;
};

struct SWatchers {
  std::mutex lock;
  std::array<CWatcher, CDataVersion::kMaxFiles> watchers;
  uint64_t next = 0;  // the last generation handed out, over all files
  uint64_t clock = 0;

  CWatcher* Find(const char* path) {
    CWatcher* spare = &watchers[0];
    for (CWatcher& watcher : watchers) {
      if (watcher.Path() == path) return &watcher;
      if (watcher.m_used < spare->m_used) spare = &watcher;
    }
    return spare->Open(path) ? spare : nullptr;
  }
};

SWatchers& Watchers() {
  static auto* watchers = new SWatchers;  // lives as long as the process
  return *watchers;
}

}  // namespace

uint64_t CDataVersion::Generation(sqlite3* db) {
  if (!db || !sqlite3_get_autocommit(db) || HasRunningStatement(db)) return 0;
  const char* path = sqlite3_db_filename(db, "main");
  if (!path || !*path) return 0;
  SWatchers& all = Watchers();
  std::lock_guard<std::mutex> lock(all.lock);
  CWatcher* watcher = all.Find(path);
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
  std::lock_guard<std::mutex> lock(all.lock);
  for (CWatcher& watcher : all.watchers) {
    watcher.Close();
    watcher.m_generation = 0;
  }
}
