// The manager's setters of the configuration database, one row per setter,
// read back with SQL and with the server's getters; the service host's state
// as the manager polls it, before and after the server program's own words.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "ManagerOpsEnv.h"
#include "core/db/DBFuncs.h"
#include "platform/PidFile.h"
#include "platform/ServiceHost.h"
#include "platform/Spawn.h"
#include "support/NetNs.h"

namespace {

// The tests on this fixture change settings through the setters of Config() and then look past
// them with SQL, so a setter and a getter that share a mistake can't hide it. ServiceStatusTest
// further down covers the other half: it polls CDBFuncs while the server program is run as a child
// process.
class SettingsTest : public CManagerOpsTest {};

// One row of the table: the loop calls set, which must return true, then runs check and compares
// its text with expected. The rows share one database, so where two rows write the same columns
// the later one wins.
struct SSetterCase {
  const char* name;
  // A std::function and not a plain function pointer, because the UpdateFolderSettings row
  // captures a local variable.
  std::function<bool(CDBConfig&)> set;
  const char* check;     // SQL on the configuration database
  const char* expected;  // its text afterwards
};

// The order of rows matters. "TranscodingHours off" follows "on", so the NULLs have real values to
// replace, and the empty server name comes after "Den" for the same reason.
TEST_F(SettingsTest, EachSetterStoresItsValue) {
  // Neighbouring settings alternate between true and false, so a value stored in the column next
  // to its own changes the expected "10101010".
  CDBUpdateFolderSettings folderSettings;
  folderSettings.Setting1 = true;
  folderSettings.Setting2 = false;
  folderSettings.Setting3 = true;
  folderSettings.Setting4 = false;
  folderSettings.Setting5 = true;
  folderSettings.Setting6 = false;
  folderSettings.Setting7 = true;
  folderSettings.Setting8 = false;
  // 0x100 | 2 is 258, which doesn't fit in one byte; a store or read cut down to 8 bits would give
  // 2.
  folderSettings.Setting9 = 0x100 | 2;
  // In SQL, joining NULL with || gives NULL, so the rows about missing or empty values ask typeof.
  // Hours that are off read as "nullnull", while an empty language reads as "text:", a stored
  // empty string and not NULL. For Logging, "integer1" also pins the stored type.
  const SSetterCase cases[] = {
      {"ThumbnailSize", [](CDBConfig& c) { return c.SetThumbnailSize(240); }, "SELECT ThumbnailSize FROM Config", "240"},
      {"ParentalRating", [](CDBConfig& c) { return c.SetParentalRating(3, "Teens & up"); },
       "SELECT RatingName FROM ParentalRatings WHERE RatingValue=3", "Teens & up"},
      {"TranscodingHours on", [](CDBConfig& c) { return c.SetTranscodingHours(true, 0.25, 0.75); },
       "SELECT TranscodingHoursFrom || '/' || TranscodingHoursTo FROM Config", "0.25/0.75"},
      {"TranscodingHours off", [](CDBConfig& c) { return c.SetTranscodingHours(false, 0.25, 0.75); },
       "SELECT typeof(TranscodingHoursFrom) || typeof(TranscodingHoursTo) FROM Config", "nullnull"},
      {"ShowPlayCounter", [](CDBConfig& c) { return c.SetShowPlayCounter(2); }, "SELECT ShowPlayCounter FROM Config",
       "2"},
      {"TheMovieDBLanguage", [](CDBConfig& c) { return c.SetTheMovieDBLanguage("de,en"); },
       "SELECT TheMovieDBLanguage FROM Config", "de,en"},
      {"TheMovieDBLanguage empty", [](CDBConfig& c) { return c.SetTheMovieDBLanguage(""); },
       "SELECT typeof(TheMovieDBLanguage) || ':' || TheMovieDBLanguage FROM Config", "text:"},
      {"DefaultOnlineVideoEngine", [](CDBConfig& c) { return c.SetDefaultOnlineVideoEngine(1); },
       "SELECT DefaultOnlineVideoEngine FROM Config", "1"},
      {"DefaultCodepage", [](CDBConfig& c) { return c.SetDefaultCodepage(1252); }, "SELECT DefaultCodepage FROM Config",
       "1252"},
      {"UpdateFoldersWhileStreaming", [](CDBConfig& c) { return c.SetUpdateFoldersWhileStreaming(false); },
       "SELECT UpdateFoldersWhileStreaming FROM Config", "0"},
      {"PlayCountPercent", [](CDBConfig& c) { return c.SetPlayCountPercent(80); },
       "SELECT PlayCountPercent FROM Config", "80"},
      {"UseOnlyMAC", [](CDBConfig& c) { return c.SetUseOnlyMAC(true); }, "SELECT UseOnlyMAC FROM Config", "1"},
      {"AllowConnection", [](CDBConfig& c) { return c.SetAllowConnection(false, 4); },
       "SELECT AllowConnection || '/' || DefaultParental FROM Config", "0/4"},
      {"TranscodingLimits", [](CDBConfig& c) { return c.SetTranscodingLimits(50, 30); },
       "SELECT TranscodingMaxSize || '/' || TranscodingMaxAge FROM Config", "50/30"},
      {"UpdateFolderSettings", [&](CDBConfig& c) { return c.SetUpdateFolderSettings(folderSettings); },
       "SELECT Setting1||Setting2||Setting3||Setting4||Setting5||Setting6||Setting7||Setting8||'/'||Setting9 FROM "
       "UpdateFolderSettings",
       "10101010/258"},
      {"ServerNameAndPort", [](CDBConfig& c) { return c.SetServerNameAndPort("Den", 53999); },
       "SELECT ServerName || ':' || ServerPort FROM Config", "Den:53999"},
      {"ServerNameAndPort empty", [](CDBConfig& c) { return c.SetServerNameAndPort("", 53998); },
       "SELECT typeof(ServerName) || ':' || ServerName || ':' || ServerPort FROM Config", "text::53998"},
      {"Logging", [](CDBConfig& c) { return c.SetLogging(true); }, "SELECT typeof(Logging) || Logging FROM Config",
       "integer1"},
      {"PathToTranscoders", [](CDBConfig& c) { return c.SetPathToTranscoders("/opt/ffmpeg/"); },
       "SELECT PathToTranscoders FROM Folders", "/opt/ffmpeg/"},
      {"PathToSubtitles", [](CDBConfig& c) { return c.SetPathToSubtitles("/srv/subs"); },
       "SELECT PathToSubtitles FROM Folders", "/srv/subs"},
      {"PathToArtwork", [](CDBConfig& c) { return c.SetPathToArtwork("/srv/art"); },
       "SELECT PathToArtwork FROM Folders", "/srv/art"},
      {"PathToTranscoding", [](CDBConfig& c) { return c.SetPathToTranscoding("/srv/tc/"); },
       "SELECT PathToTranscoding FROM Folders", "/srv/tc/"},
  };
  // EXPECT lets the remaining rows run after a failure, and the trace adds the row's name to the
  // message.
  for (const SSetterCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.set(Config()));
    EXPECT_EQ(Text(Config(), c.check), c.expected);
  }
  // The server's getters read what the manager stored.
  std::string name;
  int port = 0;
  Config().GetServerNameAndPort(name, port);
  // Two rows set the port, first 53999 and then 53998, so the getter must return the later one.
  EXPECT_EQ(port, 53998);
  CDBUpdateFolderSettings read;
  Config().GetUpdateFolderSettings(read);
  EXPECT_EQ(read.Setting9, 258);
  EXPECT_FALSE(read.Setting2);
  EXPECT_TRUE(read.Setting7);
  EXPECT_EQ(Config().GetDefaultOnlineVideoEngine(), 1);
  EXPECT_EQ(Config().GetPathToTranscoders(), "/opt/ffmpeg/");
  EXPECT_TRUE(Config().GetLogging());
  // This is the warning that the next test expects when a setter finds no row, so here its absence
  // shows that each setter met an existing one.
  EXPECT_FALSE(Logged("No row changed"));
}

TEST_F(SettingsTest, SettersWithoutTheirRowStoreNothingAndSaySo) {
  // No rating 9 exists. The count staying at 7 shows that the setter doesn't insert the missing
  // row.
  EXPECT_FALSE(Config().SetParentalRating(9, "Nine"));
  EXPECT_TRUE(Logged("No row changed", LOG_WARNING));
  EXPECT_EQ(Number(Config(), "SELECT COUNT(*) FROM ParentalRatings"), 7);

  // Only the rows go and the tables stay, so the setters below fail for want of a row and not
  // because of an SQL error.
  Exec(Config(), "DELETE FROM Config");
  Exec(Config(), "DELETE FROM Folders");
  EXPECT_FALSE(Config().SetThumbnailSize(99));
  EXPECT_FALSE(Config().SetLogging(true));
  EXPECT_FALSE(Config().SetPathToArtwork("/x"));
  // With no Config row to read, the getter falls back to 2.
  EXPECT_EQ(Config().GetDefaultOnlineVideoEngine(), 2);
}

TEST_F(SettingsTest, ALockedDatabaseFailsTheSetterAndKeepsTheValue) {
  // A known value goes in first, so the last check can tell a kept 120 from a stored 300.
  ASSERT_TRUE(Config().SetThumbnailSize(120));
  CRawDB other(ConfigPath());
  // EXCLUSIVE takes the lock at once; a plain BEGIN would lock nothing until its first statement.
  // A second connection is needed because a connection isn't blocked by its own transaction.
  ASSERT_EQ(other.Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
  EXPECT_FALSE(Config().SetThumbnailSize(300));
  EXPECT_TRUE(Logged("Nothing stored"));
  // The lock has to go before the value is read, since an exclusive transaction can shut out
  // readers as well as writers. The checks above are EXPECTs, so this line is reached even when
  // they fail.
  other.Exec("ROLLBACK");
  EXPECT_EQ(Text(Config(), "SELECT ThumbnailSize FROM Config"), "120");
}

// The service as the manager polls it: no program runs for a query.
class ServiceStatusTest : public CManagerOpsTest {
protected:
  void SetUp() override {
    CManagerOpsTest::SetUp();
    // Saving comes before the first setenv below, or TearDown would put the test's own values
    // back. The child processes started by Word inherit what is set here.
    for (const char* name : {"XDG_CONFIG_HOME", "HOME", "DBUS_SESSION_BUS_ADDRESS", "NOTIFY_SOCKET"}) {
      const char* value = std::getenv(name);
      // The text is copied because a later setenv may invalidate the pointer from getenv. An unset
      // variable gives null, from which no std::string may be built, hence the separate flag.
      m_saved.push_back({name, value ? value : "", value != nullptr});
    }
    // A private configuration and home folder; no way to a systemd user instance.
    setenv("XDG_CONFIG_HOME", (Root() + "config/").c_str(), 1);
    setenv("HOME", (Root() + "home/").c_str(), 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("NOTIFY_SOCKET");
  }
  // The daemon is looked up while the variables still hold the values it was started with; only
  // then are they restored, and the base class cleans up last. The test for pid > 0 matters
  // because kill with 0 or a negative number signals whole groups of processes.
  void TearDown() override {
    // A daemon left running by a failed test is stopped.
    if (const pid_t pid = vxm::CPidFile::Holder(CServiceHost::PidFilePath("VexmiraMediaServer")); pid > 0)
      kill(pid, SIGTERM);
    // A variable that was unset is removed again and not set to "", since programs may treat the
    // two differently.
    for (const SSaved& saved : m_saved) {
      if (saved.had)
        setenv(saved.name.c_str(), saved.value.c_str(), 1);
      else
        unsetenv(saved.name.c_str());
    }
    CManagerOpsTest::TearDown();
  }
  // Runs the server program with one word and waits up to 60 seconds for it, so a status query on
  // the next line sees the word's effect. The tests take 0 as success.
  static int Word(const std::string& word) {
    return vxm::RunAndWait({VXM_SERVER_EXE, word}, std::chrono::seconds(60));
  }
  struct SSaved {
    std::string name, value;
    // Tells a variable that was set to the empty string from one that wasn't set; value is "" in
    // both cases.
    bool had;
  };
  std::vector<SSaved> m_saved;
};

TEST_F(ServiceStatusTest, NotInstalledIsMinusOneWithOneLogRecordEach) {
  // The status is unsigned, so its "minus one" is 0xFFFFFFFF, while the startup type below is
  // signed and gives a plain -1.
  EXPECT_EQ(CDBFuncs::GetServiceStatus(), 0xFFFFFFFFu);
  EXPECT_EQ(CountLogged("OpenService failed"), 1);
  EXPECT_EQ(CDBFuncs::GetServiceStartupType(), -1);
  // The count goes from 1 to 2, so each failed query adds exactly one record.
  EXPECT_EQ(CountLogged("OpenService failed"), 2);
  EXPECT_TRUE(Logged("OpenService failed", LOG_SEVERE));
}

// Each word builds on the state left by the one before, so a failed word ends the test through
// ASSERT.
TEST_F(ServiceStatusTest, FollowsTheServerProgramsWords) {
  VXM_REQUIRE_NETNS();
  ASSERT_TRUE(Config().SetServerNameAndPort("Status test", 53393));
  CDBFuncs::ResetForTest();
  ASSERT_EQ(Word("install"), 0);
  // Installing selects automatic start but doesn't start the service, so the status is still
  // stopped.
  EXPECT_EQ(CDBFuncs::GetServiceStartupType(), CDBFuncs::kServiceAutoStart);
  EXPECT_EQ(CDBFuncs::GetServiceStatus(), CDBFuncs::kServiceStopped);
  // Changes the startup type only; the service has to be started by its own word.
  ASSERT_EQ(Word("setrunmanual"), 0);
  EXPECT_EQ(CDBFuncs::GetServiceStartupType(), CDBFuncs::kServiceDemandStart);
  ASSERT_EQ(Word("start"), 0);
  EXPECT_EQ(CDBFuncs::GetServiceStatus(), CDBFuncs::kServiceRunning);
  ASSERT_EQ(Word("stop"), 0);
  EXPECT_EQ(CDBFuncs::GetServiceStatus(), CDBFuncs::kServiceStopped);
  ASSERT_EQ(Word("uninstall"), 0);
  EXPECT_EQ(CDBFuncs::GetServiceStatus(), CDBFuncs::kServiceUnknown);
  // Six queries were made, and the five before the uninstall must have logged nothing.
  EXPECT_EQ(CountLogged("OpenService failed"), 1);  // only the last query, after uninstall
}

}  // namespace
