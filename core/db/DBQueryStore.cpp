// Writes that tell their caller whether they stored anything.
#include "core/db/DBQuery.h"
#include "core/db/DBStatement.h"
#include "kit/LogManager.h"

void CDBValue::BindTo(CDBStatement& statement, int index) const {
  switch (m_kind) {
    case kNull: statement.BindNull(index); break;
    case kInteger: statement.BindInt64(index, m_integer); break;
    case kDouble: statement.BindDouble(index, m_double); break;
    case kText: statement.BindText(index, m_text); break;
  }
}

bool CDBQuery::Store(sqlite3* db, const char* sql, std::initializer_list<CDBValue> values, bool rowRequired) {
  CDBStatement statement(db, sql);
  if (!statement.IsPrepared()) return false;
  int index = 1;
  for (const CDBValue& value : values) value.BindTo(statement, index++);
  return Store(statement, rowRequired);
}

bool CDBQuery::Store(CDBStatement& statement, bool rowRequired) {
  if (!statement.IsPrepared()) return false;
  const int rc = statement.Step();
  const char* sql = sqlite3_sql(statement.Get());
  if (rc != SQLITE_DONE) {
    LOG_VXMM(LOG_WARNING, "Nothing stored (%d): %s", rc, sql ? sql : "");
    return false;
  }
  if (rowRequired && sqlite3_changes(sqlite3_db_handle(statement.Get())) == 0) {
    LOG_VXMM(LOG_WARNING, "No row changed: %s", sql ? sql : "");
    return false;
  }
  return true;
}
