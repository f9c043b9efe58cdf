// Bringing a configuration database from version 100 up to the current one.
// Each step runs with its version update in one immediate transaction, so a
// failed step (an error, a full disk, a crash) leaves the previous version.
#include <array>
#include <iterator>

#include "common/StringUtils.h"
#include "core/db/DBConfig.h"
#include "core/db/DBConfigSchema.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBStatement.h"
#include "kit/LogManager.h"

namespace {

enum class EStepKind { Statements, Setting9Bit, ShowPlayCounter, ParentalRatings };

struct CStep {
  int version;
  EStepKind kind;
  int bit;                             // Setting9Bit: the bit added
  std::array<const char*, 7> sql;      // Statements, ShowPlayCounter: run in order
};

constexpr EStepKind kPlain = EStepKind::Statements;

// Versions missing here only raise the version.
constexpr CStep kSteps[] = {
    {100, kPlain, 0, {"ALTER TABLE Config ADD COLUMN AllowConnection", "UPDATE Config SET AllowConnection=1",
                      "ALTER TABLE Config ADD COLUMN DefaultParental"}},
    {101, kPlain, 0, {"ALTER TABLE Config ADD COLUMN UseOnlyMAC",
                      "ALTER TABLE Devices ADD COLUMN DisableManufacturerExtensions"}},
    {103, kPlain, 0, {"ALTER TABLE Devices ADD COLUMN MaximumBitrate"}},
    {105, kPlain, 0, {"ALTER TABLE Devices ADD COLUMN AltRatingEnabled", "ALTER TABLE Devices ADD COLUMN AltRating",
                      "ALTER TABLE Devices ADD COLUMN AltRatingStart", "ALTER TABLE Devices ADD COLUMN AltRatingEnd",
                      "ALTER TABLE UpdateFolderSettings ADD COLUMN Setting5"}},
    {106, kPlain, 0, {"ALTER TABLE UpdateFolderSettings ADD COLUMN Setting6",
                      "ALTER TABLE UpdateFolderSettings ADD COLUMN Setting7",
                      "UPDATE UpdateFolderSettings SET Setting6=1, Setting7=1"}},
    {109, kPlain, 0, {"ALTER TABLE Devices ADD COLUMN ActionsMask"}},
    {110, kPlain, 0, {"ALTER TABLE Config ADD COLUMN PlayCountPercent", "UPDATE Config SET PlayCountPercent=30"}},
    {111, kPlain, 0, {"ALTER TABLE Devices ADD COLUMN SubtitlesLanguage", "ALTER TABLE Devices ADD COLUMN SubtitlesBurn",
                      "ALTER TABLE Devices ADD COLUMN SubtitlesFont", "ALTER TABLE Devices ADD COLUMN SubtitlesSize",
                      "ALTER TABLE Devices ADD COLUMN SubtitlesColor",
                      "ALTER TABLE UpdateFolderSettings ADD COLUMN Setting8",
                      "UPDATE UpdateFolderSettings SET Setting8=1"}},
    {112, kPlain, 0, {"ALTER TABLE UpdateFolderSettings ADD COLUMN Setting9"}},
    {113, kPlain, 0, {"ALTER TABLE Config ADD COLUMN UpdateFoldersWhileStreaming",
                      "UPDATE Config SET UpdateFoldersWhileStreaming=1"}},
    {115, kPlain, 0, {"ALTER TABLE Devices ADD COLUMN SubtitlesEncoding"}},
    {117, EStepKind::Setting9Bit, 2, {}},
    {120, EStepKind::Setting9Bit, 4, {}},
    {121, kPlain, 0, {"ALTER TABLE Devices ADD COLUMN ImagePlaybackInterval",
                      "UPDATE Devices SET ImagePlaybackInterval=8000"}},
    {122, kPlain, 0, {"ALTER TABLE Devices ADD COLUMN StaticDevice", "UPDATE Devices SET StaticDevice=1"}},
    {123, kPlain, 0, {"ALTER TABLE Config ADD COLUMN DefaultCodepage", "UPDATE Config SET DefaultCodepage=65001"}},
    {125, kPlain, 0, {"ALTER TABLE Config ADD COLUMN DefaultOnlineVideoEngine",
                      "ALTER TABLE Config ADD COLUMN TheMovieDBLanguage"}},
    {126, EStepKind::Setting9Bit, 32, {}},
    {128, kPlain, 0, {"ALTER TABLE Devices ADD COLUMN MaximumWidth", "ALTER TABLE Devices ADD COLUMN MaximumHeight"}},
    {129, EStepKind::ShowPlayCounter, 0, {"ALTER TABLE Config ADD COLUMN ShowPlayCounter"}},
    {135, kPlain, 0, {"ALTER TABLE Devices ADD COLUMN SubtitlesScale", "UPDATE Devices SET SubtitlesScale=100"}},
    {136, kPlain, 0, {"ALTER TABLE Config ADD COLUMN TranscodingHoursFrom",
                      "ALTER TABLE Config ADD COLUMN TranscodingHoursTo"}},
    {137, kPlain, 0, {"ALTER TABLE Devices ADD COLUMN AutoTranscode"}},
    {138, EStepKind::ParentalRatings, 0, {}},
    {139, kPlain, 0, {"ALTER TABLE Devices ADD COLUMN BlockEnabled", "ALTER TABLE Devices ADD COLUMN BlockStart",
                      "ALTER TABLE Devices ADD COLUMN BlockEnd"}},
    {141, kPlain, 0, {"ALTER TABLE Devices ADD COLUMN Advanced"}},
    {142, kPlain, 0, {"ALTER TABLE Config ADD COLUMN ThumbnailSize"}},
};

const CStep* FindStep(int version) {
  for (const CStep& step : kSteps)
    if (step.version == version) return &step;
  return nullptr;
}

// A statement that does not prepare (a column that is already there) is
// skipped; one that prepares but does not finish fails the step after the
// other statements have run.
bool RunStatements(sqlite3* db, const CStep& step) {
  bool ok = true;
  for (const char* sql : step.sql) {
    if (!sql) break;
    CDBStatement st;
    if (st.Prepare(db, sql) && st.Step() != SQLITE_DONE) ok = false;
  }
  return ok;
}

void AddSetting9Bit(sqlite3* db, int bit) {
  int value = 0;
  CDBStatement select(db, "SELECT Setting9 FROM UpdateFolderSettings");
  if (select.Step() == SQLITE_ROW) value = select.ColumnInt(0);
  CDBStatement update(db, "UPDATE UpdateFolderSettings SET Setting9=?1");
  update.BindInt(1, value | bit);
  update.Step();
}

bool CreateParentalRatings(sqlite3* db) {
  if (CDBFuncs::SQLExecute(db, CDBConfigSchema::kCreateParentalRatings) != SQLITE_DONE) return false;
  for (const char* row : CDBConfigSchema::kParentalRatingRows)
    if (CDBFuncs::SQLExecute(db, row) != SQLITE_DONE) return false;
  return true;
}

bool SetVersion(sqlite3* db, int version) {
  CDBStatement st(db, "UPDATE Config SET Version=?1");
  st.BindInt(1, version);
  return st.Step() == SQLITE_DONE;
}

}  // namespace

bool CDBConfig::ReadVersion(int& version) {
  CDBStatement st;
  if (!st.Prepare(Handle(), "SELECT * FROM Config LIMIT 1")) return false;
  const int rc = st.Step();
  version = rc == SQLITE_ROW ? st.ColumnInt(0) : 0;
  return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

bool CDBConfig::RunStep(int version) {
  const CStep* step = FindStep(version);
  if (!step) return true;
  sqlite3* db = Handle();
  switch (step->kind) {
    case EStepKind::Statements:
      return RunStatements(db, *step);
    case EStepKind::Setting9Bit:
      AddSetting9Bit(db, step->bit);
      return true;
    case EStepKind::ShowPlayCounter: {
      const bool ok = RunStatements(db, *step);
      CDBStatement update(db, "UPDATE Config SET ShowPlayCounter=?1");
      update.BindInt(1, 1);
      update.Step();
      return ok;
    }
    case EStepKind::ParentalRatings:
      return CreateParentalRatings(db);
  }
  return false;
}

bool CDBConfig::CheckVersion() {
  int version = 0;
  if (!ReadVersion(version)) return false;
  if (version == kVersion) return true;
  std::string why;
  if (version < 100) why = "This file is not a recognized Vexmira Media database!";
  if (version > kVersion)
    why = vxm::Format("You are trying to open a newer database (%d) with an old Vexmira Media copy (%d)!", version,
                      kVersion);
  if (!why.empty()) {
    LOG_VXMM(LOG_SEVERE, "%s", why.c_str());
    NoteError(why);
    return false;
  }
  LOG_VXMM(LOG_INFO, "Database versions do not match: %d vs %d, updating...", version, kVersion);
  while (version < kVersion) {
    int current = 0;
    // The other program may have moved on meanwhile; a version it cannot
    // have left (the row gone, a newer file) fails the migration.
    const bool begun = BeginTransaction() && ReadVersion(current) && current >= 100 && current <= kVersion;
    if (begun && current != version) {
      EndTransaction();
      version = current;
      continue;
    }
    if (begun) LOG_VXMM(LOG_INFO, "Updating from version: %d", version);
    const bool ok = begun && RunStep(version) && SetVersion(Handle(), version + 1) &&
                    CDBFuncs::SQLExecute(Handle(), "END TRANSACTION") == SQLITE_DONE;
    if (!ok) {
      RollbackTransaction();
      if (version != 138) LOG_VXMM(LOG_SEVERE, "Failed to upgrade from version: %d", version);
      NoteError(vxm::Format("Failed to upgrade from version: %d", version));
      return false;
    }
    ++version;
    LOG_VXMM(LOG_INFO, "Updated to version: %d", version);
  }
  return true;
}
