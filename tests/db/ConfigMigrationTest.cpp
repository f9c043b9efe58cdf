// Bringing old configuration files up to the current schema, one step at a time.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <functional>
#include <thread>

#include "common/PathUtils.h"
#include "core/db/DBConfig.h"
#include "core/db/DBDevice.h"
#include "db/DBTestEnv.h"
#include "platform/Folders.h"

namespace {

// Runs `act` once, when a record's message is `message`: another program's
// move at a known point of the migration.
class CActOnLog : public CLogHandler {
public:
  CActOnLog(std::string message, std::function<void()> act) : m_message(std::move(message)), m_act(std::move(act)) {}
  void Log(const CLogRecord& record) override {
    if (m_done || record.message != m_message) return;
    m_done = true;
    m_act();
  }

private:
  std::string m_message;
  std::function<void()> m_act;
  bool m_done = false;
};

class ConfigMigrationTest : public CDBTestEnv {
protected:
  void SetUp() override {
    CDBTestEnv::SetUp();
    ASSERT_TRUE(vxm::MakeFolders(DataFolder()));
  }

  // The version-100 fixture, optionally followed by `extra` SQL.
  void WriteV100(const std::string& extra = "") {
    const std::string script = vxmtest::ReadFile(vxm::FolderOf(__FILE__) + "fixtures/ConfigV100.sql");
    ASSERT_FALSE(script.empty());
    CRawDB raw(ConfigPath());
    raw.Exec(script + extra);
  }

  // A current file made by the layer, then set back to `version` with `extra` SQL.
  void WriteCurrentAs(int version, const std::string& extra) {
    ASSERT_TRUE(CDBConfig::GetDB(true, false)->IsOpen());
    CDBConfig::CloseDB(true);
    CRawDB raw(ConfigPath());
    raw.Exec(extra + "; UPDATE Config SET Version=" + std::to_string(version));
    ClearLog();
  }

  long long Version() const { return CRawDB(ConfigPath()).Int("SELECT Version FROM Config"); }
};

TEST_F(ConfigMigrationTest, Version100ReachesTheCurrentSchema) {
  WriteV100();
  CDBConfig* db = CDBConfig::GetDB(true, true);
  ASSERT_TRUE(db->IsOpen()) << db->OpenError();
  EXPECT_TRUE(Logged("Database versions do not match: 100 vs 143, updating...", LOG_INFO));
  EXPECT_EQ(CountLogged("Updating from version: "), 43);
  EXPECT_EQ(CountLogged("Updated to version: "), 43);
  EXPECT_TRUE(Logged("Updating from version: 142", LOG_INFO));
  EXPECT_TRUE(Logged("Updated to version: 143", LOG_INFO));
  EXPECT_FALSE(Logged("Failed to upgrade"));

  CRawDB raw(ConfigPath());
  EXPECT_EQ(raw.Columns("Config"), kConfigColumns);
  EXPECT_EQ(raw.Columns("Devices"), kDeviceColumnNames);
  EXPECT_EQ(raw.Columns("UpdateFolderSettings"), kUpdateFolderSettingsColumns);
  EXPECT_EQ(raw.Text("SELECT quote(Version)||','||quote(Logging)||','||quote(ServerName)||','||quote(ServerPort)||','||"
                     "quote(AllowConnection)||','||quote(DefaultParental)||','||quote(UseOnlyMAC)||','||"
                     "quote(PlayCountPercent)||','||quote(UpdateFoldersWhileStreaming)||','||"
                     "quote(DefaultCodepage)||','||quote(DefaultOnlineVideoEngine)||','||quote(ShowPlayCounter)||','||"
                     "quote(ThumbnailSize) FROM Config"),
            "143,1,'Old Server',53200,1,NULL,NULL,30,1,65001,NULL,1,NULL");
  EXPECT_EQ(raw.Text("SELECT quote(Setting5)||','||Setting6||Setting7||Setting8||','||Setting9 FROM UpdateFolderSettings"),
            "NULL,111,38");
  EXPECT_EQ(raw.Text("SELECT group_concat(RatingName||'='||RatingValue, ' ') FROM ParentalRatings"),
            "G=1 PG=2 PG-13=3 R=4 NC-17=5 CUSTOM1=6 CUSTOM2=7");
  EXPECT_EQ(raw.Text("SELECT group_concat(quote(ImagePlaybackInterval)||'/'||quote(StaticDevice)||'/'||"
                     "quote(SubtitlesScale)||'/'||quote(SubtitlesFont)||'/'||quote(BlockStart), ' ') FROM Devices"),
            "8000/1/100/NULL/NULL 8000/1/100/NULL/NULL");

  // Settings and rows read as the getters promise.
  EXPECT_EQ(db->GetPlayCountPercent(), 30);
  EXPECT_EQ(db->GetDefaultCodepage(), 65001);
  EXPECT_EQ(db->GetShowPlayCounter(), 1);
  EXPECT_EQ(db->GetThumbnailSize(), 160);
  EXPECT_EQ(db->GetPathToDBs(), "/srv/media/db/");
  std::unique_ptr<CDBDevice> tv;
  ASSERT_TRUE(db->GetDeviceByMAC("aa:bb:cc:dd:ee:01", tv));
  EXPECT_EQ(tv->DeviceFriendlyName, "Living room TV");
  EXPECT_EQ(tv->DeviceRating, 3);
  EXPECT_EQ(tv->SubtitlesFont, "");  // NULL in a migrated row
  EXPECT_EQ(tv->SubtitlesSize, 0);
  EXPECT_EQ(tv->ImagePlaybackInterval, 8000);
  EXPECT_EQ(db->GetServerID("192.168.1.5", 53200), "0a1b2c3d-4e5f-4a6b-8c7d-0123456789ab");
}

TEST_F(ConfigMigrationTest, ExistingColumnIsSkipped) {
  WriteCurrentAs(121, "DROP TABLE ParentalRatings; INSERT INTO Devices (ID, ImagePlaybackInterval) VALUES(5, 3000)");
  ASSERT_TRUE(CDBConfig::GetDB(true, true)->IsOpen());
  CRawDB raw(ConfigPath());
  EXPECT_EQ(raw.Int("SELECT Version FROM Config"), 143);
  EXPECT_EQ(raw.Int("SELECT ImagePlaybackInterval FROM Devices WHERE ID=5"), 8000);
  EXPECT_EQ(raw.Int("SELECT count(*) FROM ParentalRatings"), 7);
  EXPECT_TRUE(Logged("duplicate column name: ImagePlaybackInterval", LOG_SEVERE));
}

TEST_F(ConfigMigrationTest, ParentalRatingsStepFailsSilently) {
  WriteCurrentAs(137, "SELECT 1");
  CDBConfig* db = CDBConfig::GetDB(true, true);
  EXPECT_FALSE(db->IsOpen());
  EXPECT_EQ(db->OpenError(), "Failed to upgrade from version: 138");
  EXPECT_TRUE(Logged("Updated to version: 138"));
  // The step says nothing; only the opener's summary names the reason.
  EXPECT_EQ(CountLogged("Failed to upgrade"), 1);
  EXPECT_TRUE(Logged("Unable to open the configuration database " + ConfigPath() + ": Failed to upgrade"));
  CDBConfig::CloseDB(true);
  EXPECT_EQ(Version(), 138);
  EXPECT_TRUE(CDBConfig::GetDB(true, false)->IsOpen());
}

// A step that fails leaves nothing of itself: its transaction is rolled back.
TEST_F(ConfigMigrationTest, FailedStepKeepsThePreviousVersion) {
  WriteV100("CREATE TRIGGER NoDeviceUpdates BEFORE UPDATE ON Devices BEGIN SELECT RAISE(ABORT, 'held'); END;");
  CDBConfig* db = CDBConfig::GetDB(true, true);
  EXPECT_FALSE(db->IsOpen());
  EXPECT_TRUE(Logged("Failed to upgrade from version: 121", LOG_SEVERE));
  CDBConfig::CloseDB(true);
  {
    CRawDB raw(ConfigPath());
    EXPECT_EQ(raw.Int("SELECT Version FROM Config"), 121);
    const std::vector<std::string> columns = raw.Columns("Devices");
    EXPECT_EQ(columns.back(), "SubtitlesEncoding");  // step 121's column was rolled back
    EXPECT_EQ(raw.Text("PRAGMA integrity_check"), "ok");
  }
  CDBConfig* unchecked = CDBConfig::GetDB(true, false);
  ASSERT_TRUE(unchecked->IsOpen());
  EXPECT_EQ(unchecked->GetPlayCountPercent(), 30);
  CDBConfig::CloseDB(true);
  CRawDB(ConfigPath()).Exec("DROP TRIGGER NoDeviceUpdates");
  ClearLog();
  ASSERT_TRUE(CDBConfig::GetDB(true, true)->IsOpen());
  EXPECT_TRUE(Logged("Database versions do not match: 121 vs 143, updating..."));
  CDBConfig::CloseDB(true);
  EXPECT_EQ(Version(), 143);
}

TEST_F(ConfigMigrationTest, UncheckedOpenDoesNotMigrate) {
  WriteCurrentAs(130, "SELECT 1");
  std::thread worker([] { EXPECT_TRUE(CDBConfig::GetDB(true, false)->IsOpen()); });
  worker.join();
  EXPECT_EQ(Version(), 130);
  EXPECT_FALSE(Logged("Updating from version"));
}

// The disk fills up half way (the file may not grow): the file stays at the
// last finished step and usable.
TEST_F(ConfigMigrationTest, FullDiskMidMigration) {
  WriteV100();
  {
    struct stat st {};
    ASSERT_EQ(stat(ConfigPath().c_str(), &st), 0);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto old = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    limit.rlim_cur = static_cast<rlim_t>(st.st_size);
    setrlimit(RLIMIT_FSIZE, &limit);
    CDBConfig* db = CDBConfig::GetDB(true, true);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old);
    EXPECT_FALSE(db->IsOpen());
    CDBConfig::CloseDB(true);
  }
  const long long reached = Version();
  EXPECT_GT(reached, 100);
  EXPECT_LT(reached, 143);
  EXPECT_TRUE(Logged("Failed to upgrade from version: " + std::to_string(reached)));
  EXPECT_EQ(CRawDB(ConfigPath()).Text("PRAGMA integrity_check"), "ok");
  ASSERT_TRUE(CDBConfig::GetDB(true, true)->IsOpen());
  CDBConfig::CloseDB(true);
  EXPECT_EQ(Version(), 143);
}

// Steps 117, 120 and 126 add their bits to what Setting9 holds.
TEST_F(ConfigMigrationTest, Setting9BitsJoinTheStoredValue) {
  WriteCurrentAs(112, "DROP TABLE ParentalRatings; UPDATE UpdateFolderSettings SET Setting9=257");
  ASSERT_TRUE(CDBConfig::GetDB(true, true)->IsOpen());
  CDBConfig::CloseDB(true);
  EXPECT_EQ(Version(), 143);
  EXPECT_EQ(CRawDB(ConfigPath()).Int("SELECT Setting9 FROM UpdateFolderSettings"), 295);
}

// The Config row vanishes while the migration runs (the other program): the
// migration fails instead of going round on a version below 100.
TEST_F(ConfigMigrationTest, ConfigRowGoneMidMigrationFails) {
  WriteCurrentAs(120, "SELECT 1");
  CRawDB other(ConfigPath());
  auto remove = std::make_shared<CActOnLog>("Database versions do not match: 120 vs 143, updating...",
                                            [&other] { other.Exec("DELETE FROM Config"); });
  // Should the check go on from version 0, a current row ends its loop.
  auto restore = std::make_shared<CActOnLog>("Updated to version: 1",
                                             [&other] { other.Exec("INSERT INTO Config (Version) VALUES(143)"); });
  CLogManager::Instance().AddHandler(remove);
  CLogManager::Instance().AddHandler(restore);
  CDBConfig* db = CDBConfig::GetDB(true, true);
  CLogManager::Instance().RemoveHandler(remove);
  CLogManager::Instance().RemoveHandler(restore);
  EXPECT_FALSE(db->IsOpen());
  EXPECT_TRUE(Logged("Failed to upgrade from version: 120", LOG_SEVERE));
  EXPECT_FALSE(Logged("Updating from version: 0"));
}

}  // namespace
