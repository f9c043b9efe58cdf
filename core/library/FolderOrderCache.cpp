#include "core/library/FolderOrderCache.h"

#include <algorithm>
#include <list>
#include <mutex>
#include <string_view>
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
  std::shared_ptr<const CFolderOrderCache::IdList> ids;  // null: a listing looked at once, not read
};

struct SCache {
  std::mutex lock;
  std::list<SEntry> entries;  // most recently used first
  std::unordered_map<SKey, std::list<SEntry>::iterator, SKeyHash> index;
  size_t ids = 0;

  void Drop(std::list<SEntry>::iterator it) {
    if (it->ids) ids -= it->ids->size();
    index.erase(it->key);
    entries.erase(it);
  }

  // Keeps `list` (null: notes a look) for `key` at `generation`.
  void Keep(SKey key, uint64_t generation, std::shared_ptr<const CFolderOrderCache::IdList> list) {
    if (list && list->size() > kMaxIds / 4) return;
    if (auto it = index.find(key); it != index.end()) Drop(it->second);
    if (list) ids += list->size();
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
  const size_t parameters = static_cast<size_t>(sqlite3_bind_parameter_count(st.Get()));
  for (size_t i = 0; i < args.size() && i < parameters; ++i) st.BindInt64(static_cast<int>(i + 1), args[i]);
  auto ids = std::make_shared<CFolderOrderCache::IdList>();
  int rc;
  while ((rc = st.Step()) == SQLITE_ROW) ids->push_back(st.ColumnInt64(0));
  return rc == SQLITE_DONE ? ids : nullptr;
}

constexpr std::string_view kAllFiles = "SELECT * FROM Files ";

// The plan SQLite reports for `sql`: one line per step, with its parent.
std::string Plan(sqlite3* db, const std::string& sql) {
  CDBStatement st;
  if (!st.Prepare(db, ("EXPLAIN QUERY PLAN " + sql).c_str())) return {};
  std::string plan;
  while (st.Step() == SQLITE_ROW) {
    plan += std::to_string(st.ColumnInt64(1));
    plan += ' ';
    const auto* detail = reinterpret_cast<const char*>(sqlite3_column_text(st.Get(), 3));
    plan += detail ? detail : "";
    plan += '\n';
  }
  return plan;
}

// A listing's IDs in its order. Rows of equal sort keys come in the order
// the plan visits them, so the statement narrowed to Files.ID gives the same
// order only under the same plan; else the statement itself is read.
std::shared_ptr<CFolderOrderCache::IdList> ReadListing(sqlite3* db, CDBStatementCache& statements,
                                                       const std::string& sql, const std::vector<int64_t>& args) {
  if (sql.compare(0, kAllFiles.size(), kAllFiles) == 0) {
    const std::string narrowed = "SELECT Files.ID FROM Files " + sql.substr(kAllFiles.size());
    const std::string plan = Plan(db, sql);
    if (!plan.empty() && plan == Plan(db, narrowed)) return Read(db, statements, narrowed, args);
  }
  return Read(db, statements, sql, args);
}

}  // namespace

std::shared_ptr<const CFolderOrderCache::IdList> CFolderOrderCache::Listing(CDBConnection& connection,
                                                                            const std::string& sql,
                                                                            std::vector<int64_t> args, bool shallow) {
  const uint64_t generation = CDataVersion::Generation(connection);
  if (generation == 0) return nullptr;
  SCache& cache = Cache();
  SKey key{sql, std::move(args)};
  {
    std::lock_guard<std::mutex> lock(cache.lock);
    auto it = cache.index.find(key);
    const bool looked = it != cache.index.end() && it->second->generation == generation;
    if (looked && it->second->ids) {
      cache.entries.splice(cache.entries.begin(), cache.entries, it->second);
      return it->second->ids;
    }
    if (shallow && !looked) {
      cache.Keep(key, generation, nullptr);
      return nullptr;
    }
  }
  std::shared_ptr<const IdList> ids = ReadListing(connection.Handle(), connection.Statements(), key.sql, key.args);
  if (!ids || CDataVersion::Generation(connection) != generation) return ids;
  std::lock_guard<std::mutex> lock(cache.lock);
  cache.Keep(std::move(key), generation, ids);
  return ids;
}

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
      if (it->second->generation == generation && it->second->ids) {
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

CFolderOrderCache::IdList CFolderOrderCache::Slice(const IdList& ids, int64_t offset, int64_t count) {
  const size_t begin = std::min(ids.size(), static_cast<size_t>(std::max<int64_t>(offset, 0)));
  const size_t end = count < 0 ? ids.size() : std::min(ids.size(), begin + static_cast<size_t>(count));
  return IdList(ids.begin() + static_cast<ptrdiff_t>(begin), ids.begin() + static_cast<ptrdiff_t>(end));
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
