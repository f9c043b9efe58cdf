// A new main database: pragmas, tables, default rows, triggers, indexes and
// the default folder tree, in one transaction.
#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBStatement.h"
#include "core/db/MainSchema.h"

namespace {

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
  const bool ok = ExecuteAll(CMainSchema::Tables()) &&
                  InsertDefaultConfig(CMainSchema::kInsertConfig, CMainSchema::kVersion) && InsertTotalsRow(db) &&
                  ExecuteAll(CMainSchema::Triggers()) && ExecuteAll(CMainSchema::Indexes()) &&
                  CreateDefaultFolders();
  if (!ok) return false;
  // A commit that fails (a full disk) fails the creation.
  return !begun || CDBFuncs::SQLExecute(db, "END TRANSACTION") == SQLITE_DONE;
}
