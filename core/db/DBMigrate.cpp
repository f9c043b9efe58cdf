// The steps of the main file as data (statements per version, in order),
// walked by one loop that gives each step its own immediate transaction.
#include "core/db/DBMigrate.h"

#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBStatement.h"
#include "core/db/MainSchema.h"
#include "kit/LogManager.h"

// The step messages are the version check's.
#define LOG_CHECK(level, ...)                                                        \
  do {                                                                               \
    CLogger& logger_ = CLogManager::VXMM();                                          \
    if (logger_.IsEnabled(level))                                                    \
      logger_.Log((level), __FILE__, __LINE__, "CDB::CheckVersion", __VA_ARGS__);    \
  } while (0)

namespace {

enum class ERun {
  Prepared,    // not preparing passes it over; its result is not looked at
  Checked,     // not preparing passes it over; not finishing fails the step
  Executed,    // anything but done fails the step, not preparing too
  Schema,      // Executed, with the definition of the named object of a new file
  TitleCodes,  // step 102's code
};

struct SStatement {
  int version;
  ERun run;
  const char* text;
  int bind1 = 0;  // bound to ?1 and ?2 where the statement has them
  int bind2 = 0;
};

constexpr const char* kRenumberSideFiles = "UPDATE ExternalFilesToFiles SET ExternalType=?1 WHERE ExternalType=?2";

// Versions without statements only raise the version.
constexpr SStatement kSteps[] = {
    {102, ERun::TitleCodes, nullptr},
    {104, ERun::Checked, "ALTER TABLE ForcedFile ADD COLUMN IsRemuxing"},
    {104, ERun::Checked, "ALTER TABLE ForcedFile ADD COLUMN AudioSync"},
    {107, ERun::Checked, "ALTER TABLE Folders ADD COLUMN ExtraData"},
    // External playlists are read as UTF-8.
    {107, ERun::Prepared, "UPDATE Folders SET ExtraData=?1 WHERE Type=?2", 65001, 33},
    {108, ERun::Checked, "ALTER TABLE FileStreams ADD COLUMN FourCCTag"},
    {110, ERun::Checked, "ALTER TABLE Config ADD COLUMN PlayCountPercent"},
    {111, ERun::Schema, "Subtitles"},
    {111, ERun::Schema, "SubtitlesToFiles"},
    {111, ERun::Schema, "Subtitles1"},
    {111, ERun::Schema, "SubtitlesToFiles1"},
    {111, ERun::Checked, "DROP TRIGGER DeleteFiles"},
    {111, ERun::Schema, "DeleteFiles"},
    // New side-file kinds; in this order each row moves once.
    {111, ERun::Checked, kRenumberSideFiles, 32, 5},
    {111, ERun::Checked, kRenumberSideFiles, 16, 4},
    {111, ERun::Checked, kRenumberSideFiles, 4, 3},
    {113, ERun::Checked, "ALTER TABLE Config ADD COLUMN UpdateFoldersWhileStreaming"},
    {113, ERun::Checked, "UPDATE Config SET UpdateFoldersWhileStreaming=1"},
    {116, ERun::Checked, "ALTER TABLE ForcedFile ADD COLUMN FrameRate"},
    {119, ERun::Schema, "RemotePlayerFiles"},
    {119, ERun::Schema, "RemotePlayerFiles1"},
    {121, ERun::Checked, "ALTER TABLE Files ADD COLUMN Advanced"},
    {124, ERun::Checked, "ALTER TABLE FileStreams ADD COLUMN FileDisposition"},
    {127, ERun::Checked, "DROP TRIGGER DeleteFiles"},
    {127, ERun::Schema, "DeleteFiles"},
    {130, ERun::Checked, "ALTER TABLE FileStreams ADD COLUMN Description"},
    {131, ERun::Checked, "ALTER TABLE Folders ADD COLUMN ProcessSubfolders"},
    {131, ERun::Prepared, "UPDATE Folders SET ProcessSubfolders=1"},
    {133, ERun::Schema, "SubtitleSettings"},
    {133, ERun::Schema, "SubtitleSettings1"},
    {134, ERun::Checked, "ALTER TABLE ForcedFile ADD COLUMN DeviceSystem"},
    // Update ids live in the helper file now.
    {140, ERun::Executed, "DROP TABLE UpdateIDs"},
    // Scanning work is kept until done, so that a killed program finds it again.
    {143, ERun::Schema, "UnfinishedWork"},
    {143, ERun::Schema, "UnfinishedWork1"},
};

// False when the statement fails its step.
bool RunPrepared(sqlite3* db, const SStatement& s) {
  CDBStatement st;
  if (!st.Prepare(db, s.text)) return true;
  const int parameters = sqlite3_bind_parameter_count(st.Get());
  if (parameters >= 1) st.BindInt(1, s.bind1);
  if (parameters >= 2) st.BindInt(2, s.bind2);
  return st.Step() == SQLITE_DONE || s.run == ERun::Prepared;
}

bool RunExecuted(sqlite3* db, const char* sql) {
  return sql && CDBFuncs::SQLExecute(db, sql) == SQLITE_DONE;
}

const char* SchemaSql(const char* name) {
  const SSchemaObject* object = CMainSchema::Find(name);
  return object ? object->sql : nullptr;
}

// The first column of the first Config row; false when it cannot be read.
bool ReadVersion(sqlite3* db, int& version) {
  CDBStatement st;
  if (!st.Prepare(db, "SELECT * FROM Config LIMIT 1") || st.Step() != SQLITE_ROW) return false;
  version = st.ColumnInt(0);
  return true;
}

bool WriteVersion(sqlite3* db, int version) {
  CDBStatement st(db, "UPDATE Config SET Version=?1");
  st.BindInt(1, version);
  return st.Step() == SQLITE_DONE;
}

bool Failed(CDB& db, int version) {
  db.RollbackTransaction();
  LOG_CHECK(LOG_SEVERE, "Failed to upgrade from version: %d", version);
  return false;
}

}  // namespace

// All statements of the step run, in order, even after one failed. A failure
// that ended the transaction itself (I/O, memory) stops the step at once:
// the statements after it would each commit on their own.
bool CDBMigrate::RunStep(CDB& db, int version) {
  sqlite3* handle = db.Handle();
  bool ok = true;
  for (const SStatement& s : kSteps) {
    if (s.version != version) continue;
    switch (s.run) {
      case ERun::Prepared:
      case ERun::Checked:
        ok = RunPrepared(handle, s) && ok;
        break;
      case ERun::Executed:
        ok = RunExecuted(handle, s.text) && ok;
        break;
      case ERun::Schema:
        ok = RunExecuted(handle, SchemaSql(s.text)) && ok;
        break;
      case ERun::TitleCodes:
        SetTitleCodes(db);
        break;
    }
    if (sqlite3_get_autocommit(handle)) return false;
  }
  return ok;
}

bool CDBMigrate::Run(CDB& db, int version) {
  sqlite3* handle = db.Handle();
  while (version < CMainSchema::kVersion) {
    int current = 0;
    if (!db.BeginTransaction() || !ReadVersion(handle, current)) return Failed(db, version);
    if (current != version) {
      // The other program moved the file on meanwhile.
      db.RollbackTransaction();
      if (current < version || current > CMainSchema::kVersion) return Failed(db, version);
      version = current;
      continue;
    }
    LOG_CHECK(LOG_INFO, "Updating from version: %d", version);
    if (!RunStep(db, version) || !WriteVersion(handle, version + 1) ||
        CDBFuncs::SQLExecute(handle, "END TRANSACTION") != SQLITE_DONE)
      return Failed(db, version);
    ++version;
    LOG_CHECK(LOG_INFO, "Updated to version: %d", version);
  }
  return true;
}
