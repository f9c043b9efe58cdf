// The schema version check of an existing main file. Files of the current
// version open; unknown and newer files are refused; older ones are migrated.
#include "core/db/DB.h"
#include "core/db/DBMigrate.h"
#include "core/db/DBStatement.h"
#include "core/db/MainSchema.h"
#include "kit/LogManager.h"

bool CDB::CheckVersion() {
  CDBStatement st;
  if (!st.Prepare(Handle(), "SELECT * FROM Config LIMIT 1")) return false;
  const int version = st.Step() == SQLITE_ROW ? st.ColumnInt(0) : 0;
  st.Finalize();
  if (version == CMainSchema::kVersion) return true;
  if (version < 100) {
    LOG_VXMM(LOG_SEVERE, "This file is not a recognized Vexmira Media database!");
    return false;
  }
  if (version > CMainSchema::kVersion) {
    LOG_VXMM(LOG_SEVERE, "You are trying to open a newer database (%d) with an old Vexmira Media copy (%d)!",
             version, CMainSchema::kVersion);
    return false;
  }
  LOG_VXMM(LOG_INFO, "Database versions do not match: %d vs %d, updating...", version, CMainSchema::kVersion);
  return CDBMigrate::Run(*this, version);
}
