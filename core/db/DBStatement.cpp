#include "core/db/DBStatement.h"

#include "core/db/DBFuncs.h"
#include "core/db/DBLockOrder.h"
#include "core/db/DBStatementCache.h"

bool CDBStatement::Prepare(sqlite3* db, const char* sql) {
  Finalize();
  return CDBFuncs::SQLPrepare(db, &m_stmt, sql);
}

bool CDBStatement::Prepare(CDBStatementCache& cache, sqlite3* db, const char* sql) {
  Finalize();
  m_stmt = cache.Take(db, sql);
  if (m_stmt) m_cache = &cache;
  return m_stmt != nullptr;
}

int CDBStatement::Step() {
  return m_stmt ? CDBFuncs::SQLStep(m_stmt) : SQLITE_ERROR;
}

void CDBStatement::Reset() {
  if (!m_stmt) return;
  sqlite3_reset(m_stmt);
  CDBLockOrder::NoteStep(sqlite3_db_handle(m_stmt));
}

void CDBStatement::Finalize() {
  if (m_stmt && m_cache)
    m_cache->Give(m_stmt);
  else if (m_stmt)
    sqlite3_finalize(m_stmt);
  m_stmt = nullptr;
  m_cache = nullptr;
}

void CDBStatement::BindText(int index, std::string_view text) {
  if (!m_stmt) return;
  int length = 0;
  const char* bytes = m_texts.ToMultiByte(text, &length);
  sqlite3_bind_text(m_stmt, index, bytes, length - 1, SQLITE_STATIC);
}

void CDBStatement::BindInt64(int index, int64_t value) {
  if (m_stmt) sqlite3_bind_int64(m_stmt, index, value);
}

void CDBStatement::BindDouble(int index, double value) {
  if (m_stmt) sqlite3_bind_double(m_stmt, index, value);
}

void CDBStatement::BindNull(int index) {
  if (m_stmt) sqlite3_bind_null(m_stmt, index);
}

std::string CDBStatement::ColumnText(int column) const {
  return m_stmt ? CStringConverter::ToWide(sqlite3_column_text(m_stmt, column)) : std::string();
}

int64_t CDBStatement::ColumnInt64(int column) const {
  return m_stmt ? sqlite3_column_int64(m_stmt, column) : 0;
}

double CDBStatement::ColumnDouble(int column) const {
  return m_stmt ? sqlite3_column_double(m_stmt, column) : 0.0;
}

bool CDBStatement::ColumnIsNull(int column) const {
  return !m_stmt || sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}
