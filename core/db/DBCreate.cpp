// A new main database: pragmas, tables, default rows, triggers, indexes and
// the default folder tree, in one transaction.
#include <span>

#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBStatement.h"
#include "core/db/MainSchema.h"

namespace {

bool ExecuteAll(sqlite3* db, std::span<const SSchemaObject> objects) {
  for (const SSchemaObject& object : objects)
    if (CDBFuncs::SQLExecute(db, object.sql) != SQLITE_DONE) return false;
  return true;
}

bool InsertConfigRow(sqlite3* db) {
  CDBStatement st;
  if (!st.Prepare(db, CMainSchema::kInsertConfig)) return false;
  st.BindInt(1, CMainSchema::kVersion);
  st.BindInt(2, 0);
  st.BindText(3, CMainSchema::kDefaultServerName);
  st.BindInt(4, CMainSchema::kDefaultServerPort);
  st.BindInt(5, CMainSchema::kDefaultTranscodingMaxSize);
  st.BindInt(6, 0);
  return st.Step() == SQLITE_DONE;
}

bool InsertTotalsRow(sqlite3* db) {
  CDBStatement st;
  return st.Prepare(db, CMainSchema::kInsertTotals) && st.Step() == SQLITE_DONE;
}

}  // namespace

bool CDB::CreateDatabase() {
  sqlite3* db = Handle();
  if (!ApplyNewFilePragmas()) return false;
  const bool begun = BeginTransaction();
  // The totals row goes in before the triggers that count into it.
  const bool ok = ExecuteAll(db, CMainSchema::Tables()) && InsertConfigRow(db) && InsertTotalsRow(db) &&
                  ExecuteAll(db, CMainSchema::Triggers()) && ExecuteAll(db, CMainSchema::Indexes()) &&
                  CreateDefaultFolders();
  if (!ok) return false;
  // A commit that fails (a full disk) fails the creation.
  return !begun || CDBFuncs::SQLExecute(db, "END TRANSACTION") == SQLITE_DONE;
}
