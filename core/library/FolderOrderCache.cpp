#include "core/library/FolderOrderCache.h"

#include <list>
#include <mutex>
#include <tuple>
#include <unordered_map>

#include "core/db/DBConnection.h"
#include "core/db/DataVersion.h"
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

struct SCache {
  std::mutex lock;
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

std::shared_ptr<const CFolderOrderCache::IdList> CFolderOrderCache::Ordered(CDBConnection& connection,
                                                                            const std::string& sql, int64_t folderId,
                                                                            int level) {
  std::vector<int64_t> args{folderId, 0, -1};
  if (level > 0) args.push_back(level);
  return Column(connection, sql, std::move(args));
}

std::shared_ptr<const CFolderOrderCache::IdList> CFolderOrderCache::Column(CDBConnection& connection,
                                                                           const std::string& sql,
                                                                           std::vector<int64_t> args) {
  sqlite3* db = connection.Handle();
  CDBStatementCache& statements = connection.Statements();
  const uint64_t generation = CDataVersion::Generation(connection);
  if (generation == 0) return Read(db, statements, sql, args);
  SCache& cache = Cache();
  SKey key{sql, std::move(args)};
  {
    std::lock_guard<std::mutex> lock(cache.lock);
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
  if (CDataVersion::Generation(connection) != generation) return ids;
  std::lock_guard<std::mutex> lock(cache.lock);
  cache.Keep(std::move(key), generation, ids);
  return ids;
}


void CFolderOrderCache::Clear() {
  SCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.lock);
  cache.entries.clear();
  cache.index.clear();
  cache.ids = 0;
}

size_t CFolderOrderCache::Size() {
  SCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.lock);
  return cache.entries.size();
}
