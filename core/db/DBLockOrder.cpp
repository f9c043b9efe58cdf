#include "core/db/DBLockOrder.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kit/LogManager.h"

namespace {

struct SHeld {
  sqlite3* db;
  int rank;
};

// The write locks the calling thread holds, as of its last step on each file.
thread_local std::vector<SHeld> t_held;

struct CRegistry {
  std::mutex lock;
  std::unordered_map<sqlite3*, int> ranks;
  CDBLockOrder::Handler handler;
};

CRegistry& Registry() {
  static auto* registry = new CRegistry;  // lives as long as the process
  return *registry;
}

void Report(const CDBLockOrder::SViolation& v) {
  CDBLockOrder::Handler handler;
  {
    CRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    handler = r.handler;
  }
  if (handler) {
    handler(v);
    return;
  }
  if (v.pool)
    LOG_VXMM(LOG_SEVERE, "Database order: a %s connection asked for while holding a %s one", CDBLockOrder::Name(v.wanted, true),
             CDBLockOrder::Name(v.held, true));
  else
    LOG_VXMM(LOG_SEVERE, "Database order: writing the %s database while holding the %s database's write lock: %s",
             CDBLockOrder::Name(v.wanted), CDBLockOrder::Name(v.held), v.sql.c_str());
#ifndef NDEBUG
  std::abort();
#endif
}

}  // namespace

void CDBLockOrder::Register(sqlite3* db, int rank) {
  if (!db) return;
  CRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.ranks[db] = rank;
}

void CDBLockOrder::Forget(sqlite3* db) {
  if (!db) return;
  std::erase_if(t_held, [db](const SHeld& held) { return held.db == db; });
  CRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.ranks.erase(db);
}

int CDBLockOrder::RankOf(sqlite3* db) {
  CRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  const auto it = r.ranks.find(db);
  return it == r.ranks.end() ? kUnranked : it->second;
}

bool CDBLockOrder::CheckStep(sqlite3_stmt* stmt) {
  if (t_held.empty() || sqlite3_stmt_readonly(stmt)) return true;
  sqlite3* db = sqlite3_db_handle(stmt);
  if (sqlite3_txn_state(db, nullptr) == SQLITE_TXN_WRITE) return true;
  const int rank = RankOf(db);
  if (rank == kUnranked) return true;
  for (const SHeld& held : t_held) {
    if (held.db == db || held.rank < rank) continue;
    const char* sql = sqlite3_sql(stmt);
    Report({false, held.rank, rank, sql ? sql : ""});
    return false;
  }
  return true;
}

void CDBLockOrder::NoteStep(sqlite3* db) {
  if (!db) return;
  const bool writing = sqlite3_txn_state(db, nullptr) == SQLITE_TXN_WRITE;
  const auto it = std::find_if(t_held.begin(), t_held.end(), [db](const SHeld& held) { return held.db == db; });
  if (writing == (it != t_held.end())) return;
  if (!writing) {
    t_held.erase(it);
    return;
  }
  const int rank = RankOf(db);
  if (rank != kUnranked) t_held.push_back({db, rank});
}

bool CDBLockOrder::HoldsWrite() { return !t_held.empty(); }

bool CDBLockOrder::CheckPool(int wanted, unsigned heldMask) {
  const unsigned later = heldMask & ~((2u << wanted) - 1u);
  if (later == 0) return true;
  int held = wanted + 1;
  while ((later & (1u << held)) == 0) ++held;
  Report({true, held, wanted, ""});
  return false;
}

void CDBLockOrder::SetHandler(Handler handler) {
  CRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.handler = std::move(handler);
}

const char* CDBLockOrder::Name(int rank, bool pool) {
  if (pool) {
    switch (rank) {
      case kPoolConfig: return "configuration";
      case kPoolMain: return "main library";
      case kPoolHelper: return "helper";
      default: return "unknown";
    }
  }
  switch (rank) {
    case kMain: return "main library";
    case kHelper: return "helper";
    case kConfig: return "configuration";
    default: return "unknown";
  }
}
