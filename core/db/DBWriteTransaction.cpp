#include "core/db/DBWriteTransaction.h"

#include "core/db/DBFuncs.h"

CDBWriteTransaction::CDBWriteTransaction(sqlite3* db, const char* name)
    : m_db(db), m_name(name), m_nested(db && !sqlite3_get_autocommit(db)) {
  m_open = Run(m_nested ? "SAVEPOINT " + m_name : "BEGIN IMMEDIATE TRANSACTION");
}

CDBWriteTransaction::~CDBWriteTransaction() {
  if (!m_open) return;
  if (m_nested) {
    Run("ROLLBACK TO " + m_name);
    Run("RELEASE " + m_name);
  } else if (!sqlite3_get_autocommit(m_db)) {
    Run("ROLLBACK TRANSACTION");
  }
}

bool CDBWriteTransaction::Commit() {
  m_open = !Run(m_nested ? "RELEASE " + m_name : "COMMIT TRANSACTION");
  return !m_open;
}

bool CDBWriteTransaction::Run(const std::string& sql) {
  return CDBFuncs::SQLExecute(m_db, sql.c_str()) == SQLITE_DONE;
}
