// The configuration database file: creation, refusal of foreign or newer
// files, and failures that must not leave a half-made file.
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/db/DBConfig.h"
#include "core/db/DBFuncs.h"
#include "db/DBTestEnv.h"
#include "platform/Folders.h"

namespace {

class ConfigDatabaseTest : public CDBTestEnv {
protected:
  std::vector<std::string> DataFolderEntries() const {
    std::vector<std::string> names;
    if (DIR* dir = opendir(DataFolder().c_str())) {
      while (dirent* e = readdir(dir))
        if (e->d_name[0] != '.') names.emplace_back(e->d_name);
      closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // A file made by hand at `version` with an (otherwise) empty Config table.
  void WriteVersionFile(int version) {
    ASSERT_TRUE(vxm::MakeFolders(DataFolder()));
    CRawDB raw(ConfigPath());
    raw.Exec("CREATE TABLE Config (Version INTEGER, Logging)");
    if (version >= 0) raw.Exec("INSERT INTO Config VALUES(" + std::to_string(version) + ", 1)");
  }
};

// Lowers the largest file this process may write, as a full disk would stop it.
class CFileSizeLimit {
public:
  explicit CFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &m_saved);
    m_handler = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_saved;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~CFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_saved);
    signal(SIGXFSZ, m_handler);
  }

private:
  rlimit m_saved{};
  sighandler_t m_handler;
};

TEST_F(ConfigDatabaseTest, FirstConnectionCreatesTheFile) {
  CDBConfig* db = CDBConfig::GetDB(true, true);
  ASSERT_TRUE(db->IsOpen()) << db->OpenError();
  db = nullptr;
  CDBConfig::CloseDB(true);

  struct stat st {};
  ASSERT_EQ(stat(ConfigPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(DataFolderEntries(), (std::vector<std::string>{"VexmiraMediaConfig.vxm", "Vexmira_Transcoding"}));

  CRawDB raw(ConfigPath());
  EXPECT_EQ(raw.Text("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(raw.Columns("Config"), kConfigColumns);
  EXPECT_EQ(raw.Columns("Devices"), kDeviceColumnNames);
  EXPECT_EQ(raw.Columns("UpdateFolderSettings"), kUpdateFolderSettingsColumns);
  EXPECT_EQ(raw.Columns("ServerIDs"), (std::vector<std::string>{"ID", "IPAddress", "ServerID"}));
  EXPECT_EQ(raw.Text("SELECT Version||','||Logging||','||ServerName||','||ServerPort||','||TranscodingMaxSize||','||"
                     "TranscodingMaxAge||','||AllowConnection||','||DefaultParental||','||UseOnlyMAC||','||"
                     "PlayCountPercent||','||UpdateFoldersWhileStreaming||','||DefaultCodepage||','||"
                     "DefaultOnlineVideoEngine FROM Config"),
            "143,0,Vexmira Media,53180,80,0,1,0,0,30,1,0,2");
  EXPECT_EQ(raw.Text("SELECT count(*) FROM Config WHERE TheMovieDBLanguage IS NULL AND ShowPlayCounter IS NULL AND "
                     "TranscodingHoursFrom IS NULL AND TranscodingHoursTo IS NULL AND ThumbnailSize IS NULL"),
            "1");
  EXPECT_EQ(raw.Text("SELECT group_concat(RatingName||'='||RatingValue, ' ') FROM ParentalRatings"),
            "G=1 PG=2 PG-13=3 R=4 NC-17=5 CUSTOM1=6 CUSTOM2=7");
  EXPECT_EQ(raw.Text("SELECT Setting1||Setting2||Setting3||Setting4||Setting5||Setting6||Setting7||Setting8||','||"
                     "Setting9 FROM UpdateFolderSettings"),
            "11000111,38");
  EXPECT_EQ(raw.Text("SELECT PathToDBs FROM Folders"), DataFolder());
  EXPECT_EQ(raw.Text("SELECT PathToTranscoding FROM Folders"), DataFolder() + "Vexmira_Transcoding");
  EXPECT_EQ(raw.Text("SELECT PathToArtwork IS NULL AND PathToSubtitles IS NULL FROM Folders"), "1");
  EXPECT_EQ(raw.Text("SELECT PathToTranscoders FROM Folders"), vxm::ProgramFolder());
  EXPECT_EQ(raw.Text("SELECT group_concat(name, ' ') FROM sqlite_master WHERE type='index'"),
            "Devices1 Devices2 Devices3");
  EXPECT_EQ(raw.Int("SELECT count(*) FROM Devices") + raw.Int("SELECT count(*) FROM ServerIDs"), 0);
}

TEST_F(ConfigDatabaseTest, FirstOpenLoadsTheRatingNamesOnce) {
  ASSERT_TRUE(CDBConfig::GetDB(true, false)->IsOpen());
  EXPECT_EQ(CDBFuncs::GetParentalRatingName(1), "G");
  EXPECT_EQ(CDBFuncs::GetParentalRatingName(3), "PG-13");
  EXPECT_EQ(CDBFuncs::GetParentalRatingName(7), "CUSTOM2");
  EXPECT_EQ(CDBFuncs::GetParentalRatingName(0), "Unknown");
  CDBConfig::CloseDB(true);
  {
    CRawDB raw(ConfigPath());
    raw.Exec("UPDATE ParentalRatings SET RatingName='General' WHERE RatingValue=1");
  }
  ASSERT_TRUE(CDBConfig::GetDB(true, true)->IsOpen());
  EXPECT_EQ(CDBFuncs::GetParentalRatingName(1), "G");  // read once per process
  CDBConfig::GetDB(true, false)->LoadParentalRatings();
  EXPECT_EQ(CDBFuncs::GetParentalRatingName(1), "General");
}

TEST_F(ConfigDatabaseTest, CurrentFileOpensWithoutMigration) {
  ASSERT_TRUE(CDBConfig::GetDB(true, false)->IsOpen());
  CDBConfig::CloseDB(true);
  ClearLog();
  CDBConfig* db = CDBConfig::GetDB(true, true);
  EXPECT_TRUE(db->IsOpen());
  EXPECT_TRUE(db->Existed());
  EXPECT_FALSE(Logged("version"));
  EXPECT_FALSE(Logged("Error"));
}

TEST_F(ConfigDatabaseTest, ForeignFileIsNeverTouched) {
  ASSERT_TRUE(vxm::MakeFolders(DataFolder()));
  const std::string junk(5000, 'j');
  ASSERT_TRUE(vxmtest::WriteFile(ConfigPath(), junk));
  for (bool check : {false, true}) {
    CDBConfig* db = CDBConfig::GetDB(true, check);
    EXPECT_FALSE(db->IsOpen());
    EXPECT_NE(db->OpenError().find("not a configuration database"), std::string::npos) << db->OpenError();
    CDBConfig::CloseDB(true);
  }
  EXPECT_TRUE(Logged("Error in SQLite statement: 26 (file is not a database)", LOG_SEVERE));
  EXPECT_TRUE(Logged("Unable to open the configuration database " + ConfigPath(), LOG_SEVERE));
  EXPECT_EQ(vxmtest::ReadFile(ConfigPath()), junk);
  EXPECT_EQ(DataFolderEntries(), std::vector<std::string>{"VexmiraMediaConfig.vxm"});
}

TEST_F(ConfigDatabaseTest, UnknownVersionsAreRefused) {
  struct Case {
    int version;  // -1: no Config row
    std::string message;
  };
  const Case cases[] = {
      {-1, "This file is not a recognized Vexmira Media database!"},
      {99, "This file is not a recognized Vexmira Media database!"},
      {144, "You are trying to open a newer database (144) with an old Vexmira Media copy (143)!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    vxmtest::RemoveTree(DataFolder());
    WriteVersionFile(c.version);
    const std::string before = vxmtest::ReadFile(ConfigPath());
    ClearLog();
    CDBConfig* db = CDBConfig::GetDB(true, true);
    EXPECT_FALSE(db->IsOpen());
    EXPECT_EQ(db->OpenError(), c.message);
    EXPECT_TRUE(Logged(c.message, LOG_SEVERE));
    CDBConfig::CloseDB(true);
    EXPECT_EQ(vxmtest::ReadFile(ConfigPath()), before);
    // Without the check the file opens as it is (the program start refuses it).
    EXPECT_TRUE(CDBConfig::GetDB(true, false)->IsOpen());
    CDBConfig::CloseDB(true);
  }
}

TEST_F(ConfigDatabaseTest, UnwritableFolderFailsWithoutAFile) {
  ASSERT_TRUE(vxmtest::WriteFile(Root() + "file", "x"));
  setenv("XDG_DATA_HOME", (Root() + "file/").c_str(), 1);
  CDBConfig* db = CDBConfig::GetDB(true, true);
  EXPECT_FALSE(db->IsOpen());
  EXPECT_NE(db->OpenError().find("cannot make the folder"), std::string::npos) << db->OpenError();
  EXPECT_TRUE(Logged("Unable to open the configuration database", LOG_SEVERE));
}

TEST_F(ConfigDatabaseTest, FullDiskLeavesNoHalfMadeFile) {
  ASSERT_TRUE(vxm::MakeFolders(DataFolder()));
  {
    CFileSizeLimit limit(12 * 1024);
    CDBConfig* db = CDBConfig::GetDB(true, true);
    EXPECT_FALSE(db->IsOpen());
    EXPECT_FALSE(db->OpenError().empty());
  }
  EXPECT_TRUE(Logged("Unable to open the configuration database", LOG_SEVERE));
  for (const std::string& name : DataFolderEntries())  // no file, no temporary leftovers
    EXPECT_EQ(name, "Vexmira_Transcoding");
  // With room again the thread's next request makes the file.
  EXPECT_TRUE(CDBConfig::GetDB(true, true)->IsOpen());
}

}  // namespace
