#include "core/library/FolderOrderCache.h"

#include <list>
#include <mutex>
#include <tuple>
#include <unordered_map>

#include "core/db/DBFuncs.h"
#include "core/db/DBStatement.h"

namespace {

constexpr size_t kMaxEntries = 256;
constexpr size_t kMaxIds = 2'000'000;  // 16 MB of IDs over all entries

struct SKey {
  std::string sql;
  std::vector<int64_t> args;
  bool operator==(const SKey& other) const { return std::tie(sql, args) == std::tie(other.sql, other.args); }
};

struct SKeyHash {
  size_t operator()(const SKey& key) const {
    size_t hash = std::hash<std::string>()(key.sql);
    for (int64_t arg : key.args) hash = hash * 1000003 ^ std::hash<int64_t>()(arg);
    return hash;
  }
};

struct SEntry {
  SKey key;
  uint64_t generation;
  std::shared_ptr<const CFolderOrderCache::IdList> ids;
};

// A connection on the main file, never writing, that only asks for its data
// version: every commit of another connection, in this process or another,
// moves it. `generation` counts the moves (and changes of file).
class CWatcher {
public:
  ~CWatcher() { Close(); }

  // The generation in force for the main file of `db`; 0 when it cannot be told.
  uint64_t Generation(sqlite3* db) {
    const char* path = sqlite3_db_filename(db, "main");
    if (!path || !*path) return 0;
    if (!m_db || m_path != path) {
      Close();
      if (!Open(path)) return 0;
      ++m_generation;
    }
    if (sqlite3_step(m_version) != SQLITE_ROW) {
      sqlite3_reset(m_version);
      Close();
      return 0;
    }
    const int64_t version = sqlite3_column_int64(m_version, 0);
    sqlite3_reset(m_version);
    if (version != m_version_seen) {
      m_version_seen = version;
      ++m_generation;
    }
    return m_generation;
  }

  void Close() {
    if (m_version) sqlite3_finalize(m_version);
    if (m_db) sqlite3_close_v2(m_db);
    m_version = nullptr;
    m_db = nullptr;
    m_path.clear();
  }

private:
  bool Open(const char* path) {
    if (sqlite3_open_v2(path, &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_PRIVATECACHE, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v3(m_db, "PRAGMA data_version", -1, SQLITE_PREPARE_PERSISTENT, &m_version, nullptr) !=
            SQLITE_OK) {
      Close();
      return false;
    }
    sqlite3_busy_timeout(m_db, CDBFuncs::RetryFigures().busyTimeoutMs);
    m_path = path;
    m_version_seen = -1;
    return true;
  }

  sqlite3* m_db = nullptr;
  sqlite3_stmt* m_version = nullptr;
  std::string m_path;
  int64_t m_version_seen = -1;
  uint64_t m_generation = 0;
};

struct SCache {
  std::mutex lock;
  CWatcher watcher;
  std::list<SEntry> entries;  // most recently used first
  std::unordered_map<SKey, std::list<SEntry>::iterator, SKeyHash> index;
  size_t ids = 0;

  void Drop(std::list<SEntry>::iterator it) {
    ids -= it->ids->size();
    index.erase(it->key);
    entries.erase(it);
  }

  void Keep(SKey key, uint64_t generation, std::shared_ptr<const CFolderOrderCache::IdList> list) {
    if (list->size() > kMaxIds / 4) return;
    if (auto it = index.find(key); it != index.end()) Drop(it->second);
    ids += list->size();
    entries.push_front({key, generation, std::move(list)});
    index.emplace(std::move(key), entries.begin());
    while (entries.size() > kMaxEntries || ids > kMaxIds) Drop(std::prev(entries.end()));
  }
};

SCache& Cache() {
  static auto* cache = new SCache;  // lives as long as the process
  return *cache;
}

// True when a statement of `db` has started and is not reset: its snapshot may be older.
bool HasRunningStatement(sqlite3* db) {
  for (sqlite3_stmt* st = sqlite3_next_stmt(db, nullptr); st; st = sqlite3_next_stmt(db, st))
    if (sqlite3_stmt_busy(st)) return true;
  return false;
}

std::shared_ptr<CFolderOrderCache::IdList> Read(sqlite3* db, CDBStatementCache& statements, const std::string& sql,
                                                const std::vector<int64_t>& args) {
  CDBStatement st;
  if (!st.Prepare(statements, db, sql.c_str())) return nullptr;
  for (size_t i = 0; i < args.size(); ++i) st.BindInt64(static_cast<int>(i + 1), args[i]);
  auto ids = std::make_shared<CFolderOrderCache::IdList>();
  int rc;
  while ((rc = st.Step()) == SQLITE_ROW) ids->push_back(st.ColumnInt64(0));
  return rc == SQLITE_DONE ? ids : nullptr;
}

}  // namespace

std::shared_ptr<const CFolderOrderCache::IdList> CFolderOrderCache::Ordered(sqlite3* db, CDBStatementCache& statements,
                                                                            const std::string& sql, int64_t folderId,
                                                                            int level) {
  std::vector<int64_t> args{folderId, 0, -1};
  if (level > 0) args.push_back(level);
  return Column(db, statements, sql, std::move(args));
}

std::shared_ptr<const CFolderOrderCache::IdList> CFolderOrderCache::Column(sqlite3* db, CDBStatementCache& statements,
                                                                           const std::string& sql,
                                                                           std::vector<int64_t> args) {
  if (!sqlite3_get_autocommit(db) || HasRunningStatement(db)) return Read(db, statements, sql, args);
  SCache& cache = Cache();
  SKey key{sql, std::move(args)};
  uint64_t generation;
  {
    std::lock_guard<std::mutex> lock(cache.lock);
    generation = cache.watcher.Generation(db);
    if (generation == 0) return Read(db, statements, sql, key.args);
    if (auto it = cache.index.find(key); it != cache.index.end()) {
      if (it->second->generation == generation) {
        cache.entries.splice(cache.entries.begin(), cache.entries, it->second);
        return it->second->ids;
      }
      cache.Drop(it->second);
    }
  }
  // Read after the generation was taken: a commit in between only makes the
  // entry look older than it is.
  std::shared_ptr<const IdList> ids = Read(db, statements, sql, key.args);
  if (!ids) return nullptr;
  std::lock_guard<std::mutex> lock(cache.lock);
  if (cache.watcher.Generation(db) == generation) cache.Keep(std::move(key), generation, ids);
  return ids;
}

uint64_t CFolderOrderCache::Generation(sqlite3* db) {
  if (!sqlite3_get_autocommit(db) || HasRunningStatement(db)) return 0;
  SCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.lock);
  return cache.watcher.Generation(db);
}

void CFolderOrderCache::Clear() {
  SCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.lock);
  cache.entries.clear();
  cache.index.clear();
  cache.ids = 0;
  cache.watcher.Close();
}

size_t CFolderOrderCache::Size() {
  SCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.lock);
  return cache.entries.size();
}
