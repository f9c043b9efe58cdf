#include "core/db/DBStatementCache.h"

#include "core/db/DBFuncs.h"

sqlite3_stmt* CDBStatementCache::Take(sqlite3* db, const char* sql) {
  if (db != m_db) {
    Clear();
    m_db = db;
  }
  auto it = m_kept.find(sql);
  if (it != m_kept.end()) {
    sqlite3_stmt* stmt = it->second;
    m_kept.erase(it);
    return stmt;
  }
  sqlite3_stmt* stmt = nullptr;
  CDBFuncs::SQLPrepare(db, &stmt, sql, SQLITE_PREPARE_PERSISTENT);
  return stmt;
}

void CDBStatementCache::Give(sqlite3_stmt* stmt) {
  if (!stmt) return;
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  if (sqlite3_db_handle(stmt) != m_db || m_kept.size() >= kMaxKept || !m_kept.emplace(sqlite3_sql(stmt), stmt).second)
    sqlite3_finalize(stmt);
}

void CDBStatementCache::Clear() {
  for (auto& entry : m_kept) sqlite3_finalize(entry.second);
  m_kept.clear();
  m_db = nullptr;
}
