// Helper database: the opener, the creation of a new file, the migrations and
// the start-up clean-up that runs once per process.
#include "common/TimeUtils.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBHelper.h"
#include "core/db/DBStatement.h"
#include "core/db/HelperSchema.h"
#include "kit/LogManager.h"

namespace {

// First-open work of the process; read and written under the helper lock only.
bool g_helperOpened = false;
bool g_helperCleanedUp = false;

}  // namespace

double CDBHelper::Now() const {
  return m_clock ? m_clock() : vxm::OleNow();
}

void CDBHelper::ResetForTest() {
  g_helperOpened = false;
  g_helperCleanedUp = false;
}

bool CDBHelper::OpenDatabase(const std::string& folder) {
  ClearError();
  const std::string path = folder + kFileName;
  if (!g_helperOpened) FirstOpen(folder, path);
  m_bExisted = FileExists(path);
  // A new file is built aside and moved in whole; when the other program made
  // one meanwhile, that one is used.
  if (!m_bExisted && !CreateFile(path, [this] { return CreateDatabase(); })) {
    LOG_VXMM(LOG_SEVERE, "Unable to create tables!");
    return false;
  }
  if (!OpenExisting(path)) return false;
  StartupCleanup();
  g_helperOpened = true;
  return true;
}

bool CDBHelper::OpenExisting(const std::string& path) {
  if (OpenFile(path, false) != SQLITE_OK) {
    LOG_VXMM(LOG_SEVERE, "Unable to open DB: %s", path.c_str());
    return false;
  }
  if (m_bExisted && !g_helperOpened && !CheckVersion()) {
    LOG_VXMM(LOG_SEVERE, "Unable to update database!");
    return Fail("the helper database cannot be brought to the current version");
  }
  return true;
}

void CDBHelper::StartupCleanup() {
  if (g_helperCleanedUp) return;
  g_helperCleanedUp = true;
  DeleteOwnTranscodings();
  RecoverInterruptedItems();
  DeleteOwnStreamings();
}

bool CDBHelper::CreateDatabase() {
  if (!ApplyNewFilePragmas()) return false;
  const bool began = BeginTransaction();
  bool ok = ExecuteAll(CHelperSchema::Tables()) &&
            InsertDefaultConfig(CHelperSchema::kInsertConfig, CHelperSchema::kVersion);
  for (int source : CHelperSchema::kPacedSources) ok = ok && InsertOnlineStatus(source);
  ok = ok && ExecuteAll(CHelperSchema::Indexes());
  // On failure CreateFile rolls back and drops the half-made file.
  if (!ok) return false;
  return !began || CDBFuncs::SQLExecute(Handle(), "END TRANSACTION") == SQLITE_DONE;
}

bool CDBHelper::InsertOnlineStatus(int source) {
  CDBStatement st(Handle(), CHelperSchema::kInsertOnlineStatus);
  st.BindInt(1, source);
  st.BindDouble(2, Now());
  return st.Step() == SQLITE_DONE;
}

bool CDBHelper::ReadVersion(int& version) {
  CDBStatement st(Handle(), "SELECT * FROM Config LIMIT 1");
  if (!st.IsPrepared()) return false;
  version = st.Step() == SQLITE_ROW ? st.ColumnInt(0) : 0;
  return true;
}

bool CDBHelper::CheckVersion() {
  int version = 0;
  if (!ReadVersion(version)) return false;
  if (version == CHelperSchema::kVersion) return true;
  if (version < CHelperSchema::kOldestVersion) {
    LOG_VXMM(LOG_SEVERE, "This file is not a recognized Vexmira Media database!");
    return false;
  }
  if (version > CHelperSchema::kVersion) {
    LOG_VXMM(LOG_SEVERE, "You are trying to open a newer database (%d) with an old Vexmira Media copy (%d)!", version,
             CHelperSchema::kVersion);
    return false;
  }
  LOG_VXMM(LOG_INFO, "Database versions do not match: %d vs %d, updating...", version, CHelperSchema::kVersion);
  while (version < CHelperSchema::kVersion)
    if (!MigrateFrom(version, version)) return false;
  return true;
}

// One step in one immediate transaction with its version update. The version
// is read again inside the transaction: when the other program has moved the
// file on meanwhile, `reached` follows it and nothing runs.
bool CDBHelper::MigrateFrom(int version, int& reached) {
  int current = 0;
  bool ok = BeginTransaction() && ReadVersion(current);
  if (ok && current != version) {
    RollbackTransaction();
    reached = current;
    return current > version && current <= CHelperSchema::kVersion;
  }
  if (ok) LOG_VXMM(LOG_INFO, "Updating from version: %d", version);
  ok = ok && RunMigrationStep(version);
  ok = ok && CDBFuncs::SQLExecute(Handle(), "END TRANSACTION") == SQLITE_DONE;
  if (!ok) {
    RollbackTransaction();
    LOG_VXMM(LOG_SEVERE, "Failed to upgrade from version: %d", version);
    return false;
  }
  reached = version + 1;
  LOG_VXMM(LOG_INFO, "Updated to version: %d", reached);
  return true;
}

bool CDBHelper::RunMigrationStep(int version) {
  for (const SHelperMigrationAction& action : CHelperSchema::MigrationActions())
    if (action.version == version && !RunMigrationAction(action)) return false;
  CDBStatement update(Handle(), "UPDATE Config SET Version=?1");
  update.BindInt(1, version + 1);
  return update.Step() == SQLITE_DONE;
}

bool CDBHelper::RunMigrationAction(const SHelperMigrationAction& action) {
  switch (action.kind) {
    case EHelperMigration::Statement: {
      // A statement that does not prepare (a column that is already there) is skipped.
      CDBStatement st(Handle(), action.text);
      return !st.IsPrepared() || st.Step() == SQLITE_DONE;
    }
    case EHelperMigration::CreateTable: {
      const SSchemaObject* table = CHelperSchema::FindTable(action.text);
      return table && CDBFuncs::SQLExecute(Handle(), table->sql) == SQLITE_DONE;
    }
    case EHelperMigration::OnlineStatus:
      return InsertOnlineStatus(action.source);
  }
  return false;
}
