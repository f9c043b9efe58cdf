// A new configuration database: tables, indexes and default rows.
#include <cerrno>
#include <string>

#include "core/db/DBConfig.h"
#include "core/db/DBConfigSchema.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBStatement.h"
#include "kit/LogManager.h"
#include "platform/Folders.h"

namespace {

bool InsertConfigRow(sqlite3* db) {
  // Version .. DefaultOnlineVideoEngine; ServerName (3) is the one text.
  constexpr int kValues[] = {CDBConfig::kVersion, 0, 0, 53180, 80, 0, 1, 0, 0, 30, 1, 0, 2};
  CDBStatement st;
  if (!st.Prepare(db, CDBConfigSchema::kInsertConfig)) return false;
  for (int i = 0; i < static_cast<int>(std::size(kValues)); ++i) st.BindInt(i + 1, kValues[i]);
  st.BindText(3, "Vexmira Media");
  return st.Step() == SQLITE_DONE;
}

bool InsertFoldersRow(sqlite3* db) {
  CDBStatement st;
  if (!st.Prepare(db, CDBConfigSchema::kInsertFolders)) return false;
  const std::string data = CDBConfig::GetDBPath();
  const std::string transcoding = data + CDBConfigSchema::kTranscodingFolder;
  if (!vxm::MakeFolders(transcoding))
    LOG_VXMM(LOG_SEVERE, "SHCreateDirectoryEx failed: %s - %ld", transcoding.c_str(), static_cast<long>(errno));
  st.BindText(1, data);
  st.BindText(2, transcoding);
  st.BindText(5, CDBConfig::GetVXMPath());
  return st.Step() == SQLITE_DONE;
}

bool InsertUpdateFolderSettingsRow(sqlite3* db) {
  constexpr int kValues[] = {1, 1, 0, 0, 0, 1, 1, 1, 38};
  CDBStatement st;
  if (!st.Prepare(db, CDBConfigSchema::kInsertUpdateFolderSettings)) return false;
  for (int i = 0; i < static_cast<int>(std::size(kValues)); ++i) st.BindInt(i + 1, kValues[i]);
  return st.Step() == SQLITE_DONE;
}

bool ExecuteAll(sqlite3* db, const char* const* statements, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (CDBFuncs::SQLExecute(db, statements[i]) != SQLITE_DONE) return false;
  return true;
}

}  // namespace

bool CDBConfig::CreateDatabase() {
  sqlite3* db = Handle();
  if (!ApplyNewFilePragmas()) return false;
  CDBFuncs::SQLExecute(db, "BEGIN TRANSACTION;");
  const bool ok = ExecuteAll(db, CDBConfigSchema::kTables, std::size(CDBConfigSchema::kTables)) &&
                  InsertConfigRow(db) && InsertFoldersRow(db) && InsertUpdateFolderSettingsRow(db) &&
                  ExecuteAll(db, CDBConfigSchema::kIndexes, std::size(CDBConfigSchema::kIndexes)) &&
                  ExecuteAll(db, CDBConfigSchema::kParentalRatingRows, std::size(CDBConfigSchema::kParentalRatingRows));
  // A commit that fails (a full disk) fails the creation; the caller drops the file.
  return ok && CDBFuncs::SQLExecute(db, "COMMIT;") == SQLITE_DONE;
}
