// Statement preparation, stepping with retries, one-shot execution.
#include "core/db/DBFuncs.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "common/StringUtils.h"
#include "core/db/DBBusyWait.h"
#include "core/db/DBLockOrder.h"
#include "core/db/DBStoreCheck.h"
#include "kit/LogManager.h"

namespace {

struct CAtomicFigures {
  std::atomic<int> slowTries{6000}, lockedTries{15000}, severeTries{30000}, maxTries{60000};
  std::atomic<int> sleepMs{1}, busyTimeoutMs{30000};
};

CAtomicFigures& Figures() {
  static CAtomicFigures figures;
  return figures;
}

void Pause(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The statement's SQL with each '%' doubled, as the step messages show it.
std::string StepText(sqlite3_stmt* stmt) {
  const char* sql = sqlite3_sql(stmt);
  std::string text = sql ? sql : "";
  vxm::ReplaceAll(text, "%", "%%");
  return text;
}

bool IsRetried(int rc) {
  return rc == SQLITE_BUSY || rc == SQLITE_LOCKED || rc == SQLITE_LOCKED_SHAREDCACHE ||
         rc == SQLITE_IOERR || rc == SQLITE_CANTOPEN;
}

// The warnings at the thresholds; true when the statement is given up.
bool CheckTries(int tries, const CDBRetryFigures& f, const std::string& sql) {
  if (tries == f.slowTries)
    LOG_VXMM(LOG_INFO, "SQL query is taking a bit longer than it should (n = %d): %s", tries, sql.c_str());
  if (tries == f.lockedTries)
    LOG_VXMM(LOG_INFO, "SQL query is taking longer than usual due to a locked database! (n = %d): %s", tries,
             sql.c_str());
  if (tries == f.severeTries)
    LOG_VXMM(LOG_SEVERE, "SQL query is taking longer than usual due to a locked database! (n = %d): %s", tries,
             sql.c_str());
  if (tries < f.maxTries) return false;
  LOG_VXMM(LOG_SEVERE, "Timeout while waiting for SQLite statement! (%s)", sql.c_str());
  return true;
}

// Why retrying the step cannot help, or null: a write out of lock order
// (waiting could close a cycle), a read snapshot that another writer has
// moved past (only a new transaction sees the file again), a stop.
const char* Hopeless(sqlite3* db, int rc, bool inOrder) {
  if (!inOrder) return "out of lock order";
  if (rc == SQLITE_BUSY && sqlite3_extended_errcode(db) == SQLITE_BUSY_SNAPSHOT) return "the snapshot is stale";
  if (CDBBusyWait::Stopped()) return "the program stops";
  return nullptr;
}

}  // namespace

CDBRetryFigures CDBFuncs::RetryFigures() {
  CAtomicFigures& a = Figures();
  CDBRetryFigures f;
  f.slowTries = a.slowTries;
  f.lockedTries = a.lockedTries;
  f.severeTries = a.severeTries;
  f.maxTries = a.maxTries;
  f.sleepMs = a.sleepMs;
  f.busyTimeoutMs = a.busyTimeoutMs;
  return f;
}

void CDBFuncs::SetRetryFigures(const CDBRetryFigures& f) {
  CAtomicFigures& a = Figures();
  a.slowTries = f.slowTries;
  a.lockedTries = f.lockedTries;
  a.severeTries = f.severeTries;
  a.maxTries = f.maxTries;
  a.sleepMs = f.sleepMs;
  a.busyTimeoutMs = f.busyTimeoutMs;
}

bool CDBFuncs::SQLPrepare(sqlite3* db, sqlite3_stmt** stmt, const char* sql, unsigned flags) {
  *stmt = nullptr;
  if (!db) {
    LOG_VXMM(LOG_SEVERE, "Error in SQLite statement: %d (%s) - %s", SQLITE_MISUSE, sqlite3_errstr(SQLITE_MISUSE),
             sql);
    return false;
  }
  const CDBRetryFigures f = RetryFigures();
  CDBBusyWait::CScope scope(true);
  int tries = 0;
  int rc = sqlite3_prepare_v3(db, sql, -1, flags, stmt, nullptr);
  // A locked schema comes back at once; 262 is taken like 6.
  while ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED || rc == SQLITE_LOCKED_SHAREDCACHE) && tries < f.maxTries &&
         !CDBBusyWait::Stopped()) {
    ++tries;
    Pause(f.sleepMs);
    rc = sqlite3_prepare_v3(db, sql, -1, flags, stmt, nullptr);
  }
  if (tries > 2) LOG_VXMM(LOG_FINER, "Waited to prepare SQLite statement %d tries (%s)", tries, sql);
  if (rc != SQLITE_OK) {
    CDBStoreCheck::Note(rc);
    LOG_VXMM(CDBStoreCheck::FailureLevel(), "Error in SQLite statement: %d (%s) - %s", rc, sqlite3_errmsg(db), sql);
    if (*stmt) sqlite3_finalize(*stmt);
    *stmt = nullptr;
    return false;
  }
  return *stmt != nullptr;
}

int CDBFuncs::SQLStep(sqlite3_stmt* stmt) {
  if (!stmt) {
    LOG_VXMM(LOG_SEVERE, "SQLite statement pointer is empty!");
    return SQLITE_ERROR;
  }
  const CDBRetryFigures f = RetryFigures();
  // A statement that has given rows is never reset: that would repeat them.
  const bool hadRows = sqlite3_stmt_busy(stmt) != 0;
  sqlite3* db = sqlite3_db_handle(stmt);
  const bool inOrder = CDBLockOrder::CheckStep(stmt);
  CDBBusyWait::CScope scope(inOrder);
  int tries = 0;
  int rc = sqlite3_step(stmt);
  CDBLockOrder::NoteStep(db);
  std::string sql;
  while (IsRetried(rc)) {
    if (sql.empty()) sql = StepText(stmt);
    if (rc == SQLITE_IOERR || rc == SQLITE_CANTOPEN) LOG_VXMM(LOG_SEVERE, "Error in SQLite step: %d (%s)", rc, sql.c_str());
    if (hadRows) break;
    if (const char* why = Hopeless(db, rc, inOrder)) {
      LOG_VXMM(LOG_WARNING, "Not waiting for the database: %s (%s)", why, sql.c_str());
      sqlite3_reset(stmt);
      CDBLockOrder::NoteStep(db);
      break;
    }
    if (rc != SQLITE_BUSY) rc = sqlite3_reset(stmt);
    ++tries;
    Pause(f.sleepMs);
    if (CheckTries(tries, f, sql) || !IsRetried(rc)) break;
    rc = sqlite3_step(stmt);
    CDBLockOrder::NoteStep(db);
  }
  if (tries > 2) LOG_VXMM(LOG_FINEST, "Multiple tries: %d (%s)", tries, sql.c_str());
  if (rc == SQLITE_ROW || rc == SQLITE_DONE) return rc;
  if (sql.empty()) sql = StepText(stmt);
  if (rc == SQLITE_CONSTRAINT) {
    LOG_VXMM(LOG_FINE, "Failed due to constraint violation, retrying: %s", sql.c_str());
    return rc;
  }
  CDBStoreCheck::Note(rc);
  LOG_VXMM(CDBStoreCheck::FailureLevel(), "Error processing SQL: %d (%s)", rc, sql.c_str());
  return rc;
}

int CDBFuncs::SQLExecute(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  if (!SQLPrepare(db, &stmt, sql)) return SQLITE_ERROR;
  const int rc = SQLStep(stmt);
  sqlite3_finalize(stmt);
  return rc;
}
