// Settings, folders, server identities and rating names of the configuration database.
#include <cctype>

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBFuncs.h"
#include "db/DBTestEnv.h"
#include "platform/Folders.h"

namespace {

// Lower-case 8-4-4-4-12 hexadecimal with the version 4 and variant bits.
bool IsRandomUUID(const std::string& id) {
  if (id.size() != 36) return false;
  for (size_t i = 0; i < id.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash != (id[i] == '-')) return false;
    if (!dash && !(std::isdigit(static_cast<unsigned char>(id[i])) || (id[i] >= 'a' && id[i] <= 'f'))) return false;
  }
  return id[14] == '4' && std::string("89ab").find(id[19]) != std::string::npos;
}

class SettingsTest : public CDBTestEnv {
protected:
  void SetUp() override {
    CDBTestEnv::SetUp();
    m_db = CDBConfig::GetDB(true, true);
    ASSERT_TRUE(m_db->IsOpen()) << m_db->OpenError();
    ClearLog();
  }
  void Exec(const std::string& sql) { ASSERT_EQ(sqlite3_exec(m_db->Handle(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql; }

  CDBConfig* m_db = nullptr;
};

TEST_F(SettingsTest, NewFileValues) {
  EXPECT_FALSE(m_db->GetLogging());
  std::string name;
  int port = 0;
  m_db->GetServerNameAndPort(name, port);
  EXPECT_EQ(name, "Vexmira Media");
  EXPECT_EQ(port, 53180);
  int size = -1, age = -1;
  m_db->GetTranscodingLimits(size, age);
  EXPECT_EQ(size, 80);
  EXPECT_EQ(age, 0);
  bool allow = false;
  int parental = -1;
  m_db->GetAllowConnection(allow, parental);
  EXPECT_TRUE(allow);
  EXPECT_EQ(parental, 0);
  EXPECT_FALSE(m_db->GetUseOnlyMAC());
  EXPECT_EQ(m_db->GetPlayCountPercent(), 30);
  EXPECT_TRUE(m_db->GetUpdateFoldersWhileStreaming());
  EXPECT_EQ(m_db->GetDefaultCodepage(), 0);
  EXPECT_EQ(m_db->GetTheMovieDBLanguage(), "");
  EXPECT_EQ(m_db->GetShowPlayCounter(), 0);
  double from = -1, to = -1;
  m_db->GetTranscodingHours(from, to);
  EXPECT_EQ(from, 0.0);
  EXPECT_EQ(to, 0.0);
  EXPECT_EQ(m_db->GetThumbnailSize(), 160);
  CDBUpdateFolderSettings s;
  m_db->GetUpdateFolderSettings(s);
  EXPECT_TRUE(s.Setting1 && s.Setting2 && !s.Setting3 && !s.Setting4 && !s.Setting5 && s.Setting6 && s.Setting7 &&
              s.Setting8);
  EXPECT_EQ(s.Setting9, FOLDER_ONLINE_MUSIC | FOLDER_NO_ALBUM_ART_FILES | FOLDER_ONLINE_VIDEO);
  EXPECT_EQ(m_db->GetPathToDBs(), DataFolder());
  EXPECT_EQ(m_db->GetPathToTranscoding(), DataFolder() + "Vexmira_Transcoding/");
  EXPECT_EQ(m_db->GetPathToArtwork(), "");
  EXPECT_EQ(m_db->GetPathToSubtitles(), "");
  EXPECT_EQ(m_db->GetPathToTranscoders(), vxm::ProgramFolder());
  EXPECT_TRUE(Records().empty());  // the rows exist: no "Missing path" line
}

TEST_F(SettingsTest, MissingRowsKeepTheDefaults) {
  Exec("DELETE FROM Config; DELETE FROM Folders; DELETE FROM UpdateFolderSettings");
  std::string name = "preset";
  int port = 53172;
  m_db->GetServerNameAndPort(name, port);
  EXPECT_EQ(name, "preset");
  EXPECT_EQ(port, 53172);
  EXPECT_EQ(m_db->GetPlayCountPercent(), 30);
  EXPECT_TRUE(m_db->GetUpdateFoldersWhileStreaming());
  EXPECT_EQ(m_db->GetThumbnailSize(), 160);
  CDBUpdateFolderSettings s;
  s.Setting9 = 7;
  m_db->GetUpdateFolderSettings(s);
  EXPECT_EQ(s.Setting9, 7);

  struct Case {
    std::string (*get)(CDBConfig*);
    const char* message;
    int level;
  };
  const Case cases[] = {
      {[](CDBConfig* db) { return db->GetPathToDBs(); }, "Missing path to main databases!", LOG_SEVERE},
      {[](CDBConfig* db) { return db->GetPathToTranscoding(); }, "Missing path to transcoded files!", LOG_SEVERE},
      {[](CDBConfig* db) { return db->GetPathToArtwork(); }, "Missing path to additional artwork", LOG_INFO},
      {[](CDBConfig* db) { return db->GetPathToSubtitles(); }, "Missing path to additional subtitles", LOG_INFO},
      {[](CDBConfig* db) { return db->GetPathToTranscoders(); }, "Missing path to Transcoders", LOG_INFO},
  };
  for (const Case& c : cases) {
    ClearLog();
    EXPECT_EQ(c.get(m_db), "");
    EXPECT_TRUE(Logged(c.message, c.level)) << c.message;
  }
}

TEST_F(SettingsTest, ThumbnailSizeRange) {
  const std::pair<const char*, int> cases[] = {{"0", 160}, {"-5", 160}, {"2000", 160}, {"1024", 1024}, {"1", 1}, {"320", 320}};
  for (const auto& [stored, expected] : cases) {
    Exec(std::string("UPDATE Config SET ThumbnailSize=") + stored);
    EXPECT_EQ(m_db->GetThumbnailSize(), expected) << stored;
  }
}

TEST_F(SettingsTest, FolderSeparators) {
  Exec("UPDATE Folders SET PathToDBs='/a/db', PathToArtwork='/a/art/', PathToTranscoders='/opt/bin'");
  EXPECT_EQ(m_db->GetPathToDBs(), "/a/db/");
  EXPECT_EQ(m_db->GetPathToArtwork(), "/a/art/");
  EXPECT_EQ(m_db->GetPathToTranscoders(), "/opt/bin");  // as stored
  m_db->SetPathToDBs("/b/dbs");
  EXPECT_EQ(m_db->GetPathToDBs(), "/b/dbs/");
  EXPECT_EQ(CRawDB(ConfigPath()).Text("SELECT PathToDBs FROM Folders"), "/b/dbs");
}

TEST_F(SettingsTest, ServerIdentityPerAddressAndPort) {
  const std::string id = m_db->GetServerID("10.254.1.1", 53180);
  EXPECT_TRUE(IsRandomUUID(id)) << id;
  EXPECT_TRUE(Logged("IP address not found: 10.254.1.1:53180", LOG_INFO));
  EXPECT_TRUE(Logged("Added IP address: 10.254.1.1:53180 (" + id + ")", LOG_INFO));
  ClearLog();
  EXPECT_EQ(m_db->GetServerID("10.254.1.1", 53180), id);
  EXPECT_TRUE(Records().empty());
  const std::string other = m_db->GetServerID("10.254.1.1", 53181);
  EXPECT_NE(other, id);
  EXPECT_EQ(CRawDB(ConfigPath()).Int("SELECT count(*) FROM ServerIDs"), 2);
}

// A row with an empty identity is filled, not passed over: the identity stays
// the same from one start to the next and the table does not grow.
TEST_F(SettingsTest, EmptyServerIdentityIsFilled) {
  Exec("INSERT INTO ServerIDs VALUES(NULL, '10.254.1.2:53180', '')");
  const std::string id = m_db->GetServerID("10.254.1.2", 53180);
  EXPECT_TRUE(IsRandomUUID(id)) << id;
  EXPECT_EQ(m_db->GetServerID("10.254.1.2", 53180), id);
  CRawDB raw(ConfigPath());
  EXPECT_EQ(raw.Int("SELECT count(*) FROM ServerIDs"), 1);
  EXPECT_EQ(raw.Text("SELECT ServerID FROM ServerIDs"), id);
}

TEST_F(SettingsTest, MissingRatingLevelIsCachedEmpty) {
  Exec("DELETE FROM ParentalRatings WHERE RatingValue=6");
  EXPECT_EQ(m_db->GetParentalRating(6), "");
  EXPECT_EQ(m_db->GetParentalRating(5), "NC-17");
  m_db->LoadParentalRatings();
  EXPECT_EQ(CDBFuncs::GetParentalRatingName(6), "");
  EXPECT_EQ(CDBFuncs::GetParentalRatingName(7), "CUSTOM2");
  EXPECT_EQ(CDBFuncs::GetParentalRatingName(8), "Unknown");
}

TEST_F(SettingsTest, ItemThumbnailOnlyForDevices) {
  Exec("INSERT INTO Devices (ID, ThumbnailID, DeviceFriendlyName) VALUES(1, 0, 'a'), (2, 0, 'b')");
  m_db->SetItemThumbnail(2, 3, 77);
  m_db->SetItemThumbnail(1, 4, 99);
  EXPECT_TRUE(Logged("Unknown type: 4", LOG_SEVERE));
  EXPECT_EQ(CRawDB(ConfigPath()).Text("SELECT group_concat(ID||':'||ThumbnailID, ' ') FROM Devices"), "1:0 2:77");
}

// The main and helper files live in the configured folder, or in the data
// folder when none is configured; the folder is read once per process.
TEST_F(SettingsTest, DatabaseFolder) {
  const std::string elsewhere = Root() + "dbs/";
  m_db->SetPathToDBs(elsewhere);
  ASSERT_TRUE(vxm::MakeFolders(elsewhere));
  ASSERT_TRUE(CDB::GetDB(true)->IsOpen());
  EXPECT_EQ(access((elsewhere + "VexmiraMediaMain.vxm").c_str(), F_OK), 0);
  m_db->SetPathToDBs("");
  EXPECT_EQ(CDBLibraryConnection::DatabaseFolder(true), elsewhere);
  CDBFuncs::ResetForTest();
  CDBFuncs::SetRetryFigures(ShortFigures());
  EXPECT_EQ(CDBLibraryConnection::DatabaseFolder(true), DataFolder());
}

}  // namespace
