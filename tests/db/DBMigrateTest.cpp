// Bringing old main library files up to the current schema, one step at a
// time: the fixtures of versions 100, 121 and 142 open through CDB::GetDB and
// end with the designed schema and every row they had; a failing step leaves
// its file at the version before it.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/PathUtils.h"
#include "core/db/DB.h"
#include "core/db/MainSchema.h"
#include "db/DBTestEnv.h"
#include "platform/Folders.h"

namespace {

// A table's columns (name, declared type) and its rows in rowid order, each
// value written type and all: NULL, 12, 1.5, 'text', X'00FF'.
struct STable {
  std::vector<std::string> names;
  std::vector<std::string> types;
  std::vector<int64_t> rowids;
  std::vector<std::vector<std::string>> rows;
};
using Snapshot = std::map<std::string, STable>;

std::string Value(sqlite3_stmt* st, int column) {
  switch (sqlite3_column_type(st, column)) {
    case SQLITE_NULL:
      return "NULL";
    case SQLITE_INTEGER:
      return std::to_string(sqlite3_column_int64(st, column));
    case SQLITE_FLOAT: {
      char* text = sqlite3_mprintf("%!.17g", sqlite3_column_double(st, column));
      std::string out = text;
      sqlite3_free(text);
      return out;
    }
    case SQLITE_TEXT:
      return "'" + std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, column))) + "'";
    default: {
      const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(st, column));
      std::ostringstream out;
      out << "X'" << std::hex << std::uppercase;
      for (int i = 0; i < sqlite3_column_bytes(st, column); ++i) out << (bytes[i] >> 4) << (bytes[i] & 15);
      return out.str() + "'";
    }
  }
}

// Every column of every row of `sql`.
std::vector<std::vector<std::string>> Query(sqlite3* db, const std::string& sql) {
  std::vector<std::vector<std::string>> rows;
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
  while (st && sqlite3_step(st) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(st); ++i) row.push_back(Value(st, i));
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(st);
  return rows;
}

std::string Unquote(const std::string& value) {
  return value.size() >= 2 && value.front() == '\'' ? value.substr(1, value.size() - 2) : value;
}

Snapshot TakeSnapshot(sqlite3* db) {
  Snapshot snapshot;
  for (const auto& name : Query(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")) {
    const std::string table = Unquote(name[0]);
    STable& t = snapshot[table];
    for (const auto& column : Query(db, "SELECT name, type FROM pragma_table_info('" + table + "')")) {
      t.names.push_back(Unquote(column[0]));
      t.types.push_back(Unquote(column[1]));
    }
    for (auto row : Query(db, "SELECT rowid, * FROM " + table + " ORDER BY rowid")) {
      t.rowids.push_back(std::stoll(row[0]));
      row.erase(row.begin());
      t.rows.push_back(std::move(row));
    }
  }
  return snapshot;
}

// Indexes and triggers by name, with their SQL in single spaces and no space
// after a comma.
std::map<std::string, std::string> IndexesAndTriggers(sqlite3* db) {
  std::map<std::string, std::string> objects;
  for (const auto& row : Query(db, "SELECT name, sql FROM sqlite_master WHERE type IN ('index','trigger')")) {
    std::istringstream words(Unquote(row[1]));
    std::string word, sql;
    while (words >> word) sql += (sql.empty() || sql.back() == ',' ? "" : " ") + word;
    objects[Unquote(row[0])] = sql;
  }
  return objects;
}

// A new file's schema, straight from its definitions.
sqlite3* NewSchema() {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  for (auto list : {CMainSchema::Tables(), CMainSchema::Triggers(), CMainSchema::Indexes()})
    for (const SSchemaObject& object : list) EXPECT_EQ(sqlite3_exec(db, object.sql, nullptr, nullptr, nullptr), SQLITE_OK);
  return db;
}

// A value a step writes: into `column` of the row `rowid` of `table` (0: of
// every row). Columns a step adds are NULL unless an edit says otherwise.
struct SEdit {
  int step;
  const char* table;
  int64_t rowid;
  const char* column;
  const char* value;
};

const std::vector<SEdit> kEditsV100 = {
    // Step 102: title codes, as integers, of the default folders that kept their titles.
    {102, "Folders", 1, "Path", "1"},
    {102, "Folders", 2, "Path", "2"},
    {102, "Folders", 3, "Path", "11"},
    {102, "Folders", 4, "Path", "14"},
    {102, "Folders", 5, "Path", "3"},
    {102, "Folders", 6, "Path", "4"},
    {102, "Folders", 8, "Path", "6"},
    {102, "Folders", 9, "Path", "7"},
    {102, "Folders", 10, "Path", "8"},
    {102, "Folders", 11, "Path", "9"},
    {102, "Folders", 12, "Path", "10"},
    {102, "Folders", 13, "Path", "12"},
    {102, "Folders", 14, "Path", "4"},
    {102, "Folders", 15, "Path", "5"},
    {102, "Folders", 16, "Path", "13"},
    {102, "Folders", 17, "Path", "7"},
    {102, "Folders", 18, "Path", "6"},
    {102, "Folders", 19, "Path", "15"},
    {102, "Folders", 20, "Path", "4"},
    {102, "Folders", 21, "Path", "5"},
    {102, "Folders", 22, "Path", "16"},
    {102, "Folders", 23, "Path", "17"},
    {102, "Folders", 24, "Path", "18"},
    {102, "Folders", 25, "Path", "6"},
    {102, "Folders", 26, "Path", "19"},
    {107, "Folders", 30, "ExtraData", "65001"},
    {111, "ExternalFilesToFiles", 3, "ExternalType", "4"},
    {111, "ExternalFilesToFiles", 4, "ExternalType", "16"},
    {111, "ExternalFilesToFiles", 5, "ExternalType", "32"},
    {113, "Config", 0, "UpdateFoldersWhileStreaming", "1"},
    {131, "Folders", 0, "ProcessSubfolders", "1"},
};
const std::vector<SEdit> kEditsV121 = {
    {131, "Folders", 0, "ProcessSubfolders", "1"},
};

std::string FixturePath(int version) {
  return vxm::FolderOf(__FILE__) + "fixtures/main-v" + std::to_string(version) + ".sql";
}

class DBMigrateTest : public CDBTestEnv {
protected:
  void SetUp() override {
    CDBTestEnv::SetUp();
    ASSERT_TRUE(vxm::MakeFolders(DataFolder()));
  }

  std::string MainPath() const { return DataFolder() + CDB::kFileName; }
  void RemoveMain() const {
    for (const char* suffix : {"", "-wal", "-shm"}) std::remove((MainPath() + suffix).c_str());
  }

  // Writes the fixture of `version` (then `extra` SQL) and keeps its snapshot.
  void WriteFixture(int version, const std::string& extra = "") {
    const std::string script = vxmtest::ReadFile(FixturePath(version));
    ASSERT_FALSE(script.empty()) << FixturePath(version);
    CRawDB raw(MainPath());
    raw.Exec(script + extra);
    m_before = TakeSnapshot(raw.Get());
    m_fixtureVersion = version;
  }

  // The thread's main connection, as a new process gets it.
  bool OpenMain() {
    CDBFuncs::ResetForTest();
    ClearLog();
    CDB* db = CDB::GetDB(true);
    const bool open = db && db->IsOpen();
    CDB::CloseDB(true);
    return open;
  }

  long long Version() const { return CRawDB(MainPath()).Int("SELECT Version FROM Config"); }
  Snapshot After() const { return TakeSnapshot(CRawDB(MainPath()).Get()); }

  // The version check's messages at level 400, in order.
  std::vector<std::string> StepMessages() const {
    std::vector<std::string> messages;
    for (const CLogRecord& r : Records())
      if (r.function == "CDB::CheckVersion" && r.level == LOG_INFO) messages.push_back(r.message);
    return messages;
  }
  static std::vector<std::string> ExpectedMessages(int from, int to) {
    std::vector<std::string> messages = {"Database versions do not match: " + std::to_string(from) +
                                         " vs 144, updating..."};
    for (int v = from; v < to; ++v) {
      messages.push_back("Updating from version: " + std::to_string(v));
      messages.push_back("Updated to version: " + std::to_string(v + 1));
    }
    return messages;
  }

  // The rows of the fixture as they must read at `reached`: columns the steps
  // added hold NULL or what `edits` of the steps that ran wrote; every other
  // value is the fixture's. Tables the steps made must be empty; UpdateIDs
  // goes with step 140.
  void ExpectRowsKept(const Snapshot& after, int reached, const std::vector<SEdit>& edits) const {
    for (const auto& [name, table] : after) {
      if (!m_before.count(name)) {
        EXPECT_TRUE(table.rows.empty()) << name;
      }
    }
    for (const auto& [name, before] : m_before) {
      const auto found = after.find(name);
      if (found == after.end()) {
        EXPECT_TRUE(name == "UpdateIDs" && reached > 140) << name << " is gone";
        continue;
      }
      const STable& now = found->second;
      ASSERT_GE(now.names.size(), before.names.size()) << name;
      STable expected = now;
      expected.rowids = before.rowids;
      expected.rows.clear();
      for (size_t r = 0; r < before.rows.size(); ++r) {
        std::vector<std::string> row(now.names.size(), "NULL");
        std::copy(before.rows[r].begin(), before.rows[r].end(), row.begin());
        for (const SEdit& edit : edits) {
          if (edit.step < m_fixtureVersion || edit.step >= reached || name != edit.table) continue;
          if (edit.rowid != 0 && edit.rowid != before.rowids[r]) continue;
          for (size_t c = 0; c < now.names.size(); ++c)
            if (now.names[c] == edit.column) row[c] = edit.value;
        }
        if (name == "Config") row[0] = std::to_string(reached);
        expected.rows.push_back(std::move(row));
      }
      EXPECT_EQ(now.rowids, expected.rowids) << name;
      EXPECT_EQ(now.rows, expected.rows) << name;
      // The columns the file had keep their names and places.
      EXPECT_EQ(std::vector<std::string>(now.names.begin(), now.names.begin() + before.names.size()), before.names)
          << name;
    }
  }

  // The schema of a new file, but for what the steps leave different: the
  // columns they added have no declared type, the Config columns they added
  // come last, and FileStreams' column 27 is FileDisposition when a step added it.
  void ExpectDesignedSchema(const Snapshot& after) const {
    sqlite3* fresh = NewSchema();
    const Snapshot designed = TakeSnapshot(fresh);
    std::set<std::string> tables, designedTables;
    for (const auto& entry : after) tables.insert(entry.first);
    for (const auto& entry : designed) designedTables.insert(entry.first);
    EXPECT_EQ(tables, designedTables);
    for (const auto& [name, want] : designed) {
      const auto found = after.find(name);
      if (found == after.end()) continue;
      const STable& got = found->second;
      const auto old = m_before.find(name);
      const size_t kept = old == m_before.end() ? got.names.size() : old->second.names.size();
      std::vector<std::string> names = want.names, types = want.types;
      for (size_t c = kept; c < types.size(); ++c) types[c] = "";
      if (name == "FileStreams" && kept <= 26) names[26] = "FileDisposition";
      if (name == "Config") {
        // Only Version is read; the others may stand in another order.
        ASSERT_EQ(got.names.size(), names.size());
        EXPECT_EQ(got.names[0], "Version");
        std::map<std::string, std::string> gotTypes, wantTypes;
        for (size_t c = 0; c < names.size(); ++c) {
          gotTypes[got.names[c]] = got.types[c];
          const bool added = std::find(old->second.names.begin(), old->second.names.end(), names[c]) ==
                             old->second.names.end();
          wantTypes[names[c]] = added ? "" : want.types[c];
        }
        EXPECT_EQ(gotTypes, wantTypes);
        continue;
      }
      EXPECT_EQ(got.names, names) << name;
      EXPECT_EQ(got.types, types) << name;
    }
    EXPECT_EQ(IndexesAndTriggers(CRawDB(MainPath()).Get()), IndexesAndTriggers(fresh));
    sqlite3_close(fresh);
  }

  Snapshot m_before;
  int m_fixtureVersion = 0;
};

struct SFixtureCase {
  int version;
  const std::vector<SEdit>* edits;
};

void PrintTo(const SFixtureCase& c, std::ostream* out) { *out << "version " << c.version; }

class DBMigrateFixtureTest : public DBMigrateTest, public testing::WithParamInterface<SFixtureCase> {};

TEST_P(DBMigrateFixtureTest, ReachesTheCurrentSchemaWithItsRows) {
  const SFixtureCase& c = GetParam();
  WriteFixture(c.version);
  ASSERT_TRUE(OpenMain()) << c.version;
  EXPECT_EQ(StepMessages(), ExpectedMessages(c.version, 144));
  EXPECT_FALSE(Logged("Failed to upgrade"));
  EXPECT_EQ(CountLogged("Error in SQLite statement"), 0);
  EXPECT_EQ(Version(), 144);
  const Snapshot after = After();
  ExpectDesignedSchema(after);
  ExpectRowsKept(after, 144, *c.edits);
  EXPECT_EQ(CRawDB(MainPath()).Text("PRAGMA integrity_check"), "ok");
}

const std::vector<SEdit> kNoEdits;
INSTANTIATE_TEST_SUITE_P(Fixtures, DBMigrateFixtureTest,
                         testing::Values(SFixtureCase{100, &kEditsV100}, SFixtureCase{121, &kEditsV121},
                                         SFixtureCase{142, &kNoEdits}),
                         [](const testing::TestParamInfo<SFixtureCase>& info) {
                           return "Version" + std::to_string(info.param.version);
                         });

// The migrated file works as a new one: the totals triggers and the current
// DeleteFiles trigger, a file with subtitle rows and a play-queue entry.
TEST_F(DBMigrateTest, MigratedTriggersClearEveryDependentRow) {
  WriteFixture(100);
  ASSERT_TRUE(OpenMain());
  CRawDB raw(MainPath());
  raw.Exec("INSERT INTO Subtitles VALUES(NULL, 1, 1, 'eng', '/srv/media/Movies/Night Train.srt', NULL);"
           "INSERT INTO SubtitlesToFiles VALUES(1, 1, 2); INSERT INTO RemotePlayerFiles VALUES(1, 2, 0, 1);"
           "DELETE FROM Files WHERE ID=1");
  for (const char* table : {"FilesToFolders", "FileStreams", "MetadataToFiles", "ExternalFilesToFiles", "AuxFileData",
                            "ForcedFile", "Subtitles", "RemotePlayerFiles", "SubtitlesToFiles"})
    EXPECT_EQ(raw.Int(std::string("SELECT count(*) FROM ") + table + " WHERE FileID=1"), 0) << table;
  EXPECT_EQ(raw.Text("SELECT TotalVideos||','||TotalDuration||','||TotalSize FROM Totals"),
            "1,4482000000,426770432");
}

// Step 102 matches titles exactly and only under the media roots.
TEST_F(DBMigrateTest, RetitledAndForeignDefaultFoldersKeepTheirPath) {
  WriteFixture(100);
  ASSERT_TRUE(OpenMain());
  CRawDB raw(MainPath());
  EXPECT_EQ(raw.Text("SELECT quote(Path) FROM Folders WHERE Title='Best Rated'"), "''");
  EXPECT_EQ(raw.Text("SELECT quote(Path) FROM Folders WHERE ID=31"), "''");  // 'All Video Files' under Movies
  EXPECT_EQ(raw.Text("SELECT group_concat(ID) FROM Folders WHERE CAST(Path AS INTEGER)=4"), "6,14,20");
}

// A step that fails is rolled back whole: the file keeps the version before
// it and every row, opens no further, and goes on once the cause is gone.
struct SFailCase {
  int version;
  const char* blocker;  // makes step `fails` fail
  const char* unblock;
  int fails;
  const std::vector<SEdit>* edits;
};

void PrintTo(const SFailCase& c, std::ostream* out) { *out << "version " << c.version << ", step " << c.fails; }

class DBMigrateFailTest : public DBMigrateTest, public testing::WithParamInterface<SFailCase> {};

TEST_P(DBMigrateFailTest, FailedStepKeepsThePreviousVersion) {
  const SFailCase& c = GetParam();
  WriteFixture(c.version, c.blocker);
  EXPECT_FALSE(OpenMain());
  std::vector<std::string> messages = ExpectedMessages(c.version, c.fails);
  messages.push_back("Updating from version: " + std::to_string(c.fails));
  EXPECT_EQ(StepMessages(), messages);
  EXPECT_TRUE(Logged("Failed to upgrade from version: " + std::to_string(c.fails), LOG_SEVERE));
  EXPECT_TRUE(Logged("Unable to update database!", LOG_SEVERE));
  EXPECT_EQ(Version(), c.fails);
  ExpectRowsKept(After(), c.fails, *c.edits);
  const std::map<std::string, std::string> objects = IndexesAndTriggers(CRawDB(MainPath()).Get());
  EXPECT_EQ(objects.count(c.fails == 111 ? "Subtitles1" : "SubtitleSettings1"), 0u);
  EXPECT_EQ(CRawDB(MainPath()).Text("PRAGMA integrity_check"), "ok");

  // Opened again it fails the same way and changes nothing.
  EXPECT_FALSE(OpenMain());
  EXPECT_EQ(Version(), c.fails);

  CRawDB(MainPath()).Exec(c.unblock);
  m_before.erase(c.fails == 111 ? "SubtitlesToFiles" : "SubtitleSettings");
  ASSERT_TRUE(OpenMain());
  EXPECT_EQ(StepMessages(), ExpectedMessages(c.fails, 144));
  ExpectRowsKept(After(), 144, *c.edits);
}

INSTANTIATE_TEST_SUITE_P(
    Blocked, DBMigrateFailTest,
    testing::Values(SFailCase{100, "CREATE TABLE SubtitlesToFiles (FileID INTEGER,SubtitleID INTEGER,DeviceID INTEGER)",
                              "DROP TABLE SubtitlesToFiles", 111, &kEditsV100},
                    SFailCase{121, "CREATE TABLE SubtitleSettings (FileID INTEGER)", "DROP TABLE SubtitleSettings",
                              133, &kEditsV121}),
    [](const testing::TestParamInfo<SFailCase>& info) { return "Step" + std::to_string(info.param.fails); });

// A column that is already there is passed over: its ALTER does not prepare.
TEST_F(DBMigrateTest, ExistingColumnIsPassedOver) {
  WriteFixture(121, "ALTER TABLE Files ADD COLUMN Advanced INTEGER;");
  ASSERT_TRUE(OpenMain());
  EXPECT_TRUE(Logged("duplicate column name: Advanced", LOG_SEVERE));
  EXPECT_EQ(StepMessages(), ExpectedMessages(121, 144));
  EXPECT_EQ(Version(), 144);
  ExpectRowsKept(After(), 144, kEditsV121);
}

// The other program moved the file on while this one waited for the write
// lock: the step it ran is not run again, and the version never goes back.
TEST_F(DBMigrateTest, StepTheOtherProgramRanIsNotRepeated) {
  WriteFixture(121);
  CDBRetryFigures figures = ShortFigures();
  figures.maxTries = 10000;  // up to 10 s for the write lock
  CDBFuncs::SetRetryFigures(figures);
  CRawDB other(MainPath());
  other.Exec("BEGIN IMMEDIATE; ALTER TABLE Files ADD COLUMN Advanced; UPDATE Config SET Version=122");
  bool opened = false;
  std::thread program([&] { opened = OpenMain(); });
  for (int i = 0; i < 5000 && !Logged("Database versions do not match: 121 vs 144"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  other.Exec("COMMIT");
  program.join();
  EXPECT_TRUE(opened);
  std::vector<std::string> messages = ExpectedMessages(122, 144);
  messages[0] = "Database versions do not match: 121 vs 144, updating...";
  EXPECT_EQ(StepMessages(), messages);
  EXPECT_EQ(Version(), 144);
  ExpectRowsKept(After(), 144, kEditsV121);
}

// A current file is only checked.
TEST_F(DBMigrateTest, CurrentFileRunsNoStep) {
  WriteFixture(142);
  ASSERT_TRUE(OpenMain());
  const std::string schemaVersion = CRawDB(MainPath()).Text("PRAGMA schema_version");
  ASSERT_TRUE(OpenMain());
  EXPECT_TRUE(StepMessages().empty());
  EXPECT_FALSE(Logged("Updating from version"));
  EXPECT_EQ(CRawDB(MainPath()).Text("PRAGMA schema_version"), schemaVersion);
  EXPECT_EQ(Version(), 144);
}

TEST_F(DBMigrateTest, UnknownAndNewerFilesAreRefused) {
  struct SCase {
    const char* sql;
    const char* message;
    const char* version;
  };
  const SCase cases[] = {
      {"UPDATE Config SET Version=99", "This file is not a recognized Vexmira Media database!", "99"},
      {"DELETE FROM Config", "This file is not a recognized Vexmira Media database!", "<none>"},
      {"UPDATE Config SET Version=145",
       "You are trying to open a newer database (145) with an old Vexmira Media copy (144)!", "145"},
  };
  for (const SCase& c : cases) {
    RemoveMain();
    WriteFixture(100, c.sql);
    EXPECT_FALSE(OpenMain()) << c.sql;
    EXPECT_TRUE(Logged(c.message, LOG_SEVERE)) << c.sql;
    EXPECT_FALSE(Logged("Updating from version")) << c.sql;
    EXPECT_EQ(CRawDB(MainPath()).Text("SELECT Version FROM Config"), c.version);
  }
}

// The disk fills up half way (the files may grow no further): the file stays
// at the last finished step, sound, and goes on when there is room again.
TEST_F(DBMigrateTest, FullDiskMidMigration) {
  WriteFixture(100);
  ASSERT_TRUE(OpenMain());  // the configuration file is there before the limit
  RemoveMain();
  WriteFixture(100);
  struct stat st {};
  ASSERT_EQ(stat(MainPath().c_str(), &st), 0);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  const auto old = signal(SIGXFSZ, SIG_IGN);
  rlimit limit = saved;
  limit.rlim_cur = static_cast<rlim_t>(st.st_size);
  setrlimit(RLIMIT_FSIZE, &limit);
  const bool opened = OpenMain();
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old);
  EXPECT_FALSE(opened);
  const long long reached = Version();
  EXPECT_GT(reached, 100);
  EXPECT_LT(reached, 144);
  EXPECT_TRUE(Logged("Failed to upgrade from version: " + std::to_string(reached), LOG_SEVERE));
  EXPECT_EQ(CRawDB(MainPath()).Text("PRAGMA integrity_check"), "ok");
  ExpectRowsKept(After(), static_cast<int>(reached), kEditsV100);
  ASSERT_TRUE(OpenMain());
  EXPECT_EQ(Version(), 144);
  ExpectRowsKept(After(), 144, kEditsV100);
}

}  // namespace
