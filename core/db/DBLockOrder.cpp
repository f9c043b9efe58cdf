#include "core/db/DBLockOrder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "common/StringUtils.h"
#include "kit/LogManager.h"

namespace {

struct SHeld {
  sqlite3* db;
  int rank;
};

// The write locks the calling thread holds, as of its last step on each file.
// Trivially destructible: the connections closed when the thread ends use it.
struct SHeldList {
  static constexpr int kMax = 8;  // files and second connections a thread writes at once
  SHeld entries[kMax];
  int count = 0;
  SHeld* begin() { return entries; }
  SHeld* end() { return entries + count; }
  SHeld* Find(sqlite3* db) { return std::find_if(begin(), end(), [db](const SHeld& held) { return held.db == db; }); }
  void Add(SHeld held) {
    if (count < kMax) entries[count++] = held;
  }
  void Remove(SHeld* held) {
    if (held == end()) return;
    *held = entries[--count];
  }
};

thread_local SHeldList t_held;

struct CRegistry {
  std::mutex lock;
  std::unordered_map<sqlite3*, int> ranks;
  CDBLockOrder::Handler handler;
};

CRegistry& Registry() {
  static auto* registry = new CRegistry;  // lives as long as the process
  return *registry;
}

// A debug build stops at a broken order, and so does any build under the
// test suite, which sets VXM_CHECK_LOCK_ORDER=1 for every test and the
// programs it runs: the order stays total as the code grows.
bool AbortsOnViolation() {
#ifndef NDEBUG
  return true;
#else
  static const bool checked = [] {
    const char* value = std::getenv("VXM_CHECK_LOCK_ORDER");
    return value && std::strcmp(value, "1") == 0;
  }();
  return checked;
#endif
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
  const std::string text =
      v.pool ? vxm::Format("Database order: a %s connection asked for while holding a %s one",
                           CDBLockOrder::Name(v.wanted, true), CDBLockOrder::Name(v.held, true))
             : vxm::Format("Database order: writing the %s database while holding the %s database's write lock: %s",
                           CDBLockOrder::Name(v.wanted), CDBLockOrder::Name(v.held), v.sql.c_str());
  LOG_VXMM(LOG_SEVERE, "%s", text.c_str());
  if (!AbortsOnViolation()) return;
  std::fprintf(stderr, "%s\n", text.c_str());  // the log may be off
  std::abort();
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
  t_held.Remove(t_held.Find(db));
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
  if (t_held.count == 0 || sqlite3_stmt_readonly(stmt)) return true;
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
  SHeld* held = t_held.Find(db);
  if (writing == (held != t_held.end())) return;
  if (!writing) {
    t_held.Remove(held);
    return;
  }
  const int rank = RankOf(db);
  if (rank != kUnranked) t_held.Add({db, rank});
}

bool CDBLockOrder::HoldsWrite() { return t_held.count > 0; }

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
