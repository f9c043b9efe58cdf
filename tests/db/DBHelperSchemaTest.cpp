// The helper file: creation, opening, migrations from version 100 and the
// start-up clean-up.
#include <sys/stat.h>

#include <memory>

#include "common/TimeUtils.h"
#include "core/db/DBOnlineQueueItem.h"
#include "core/db/DBStreaming.h"
#include "core/db/DBTranscoding.h"
#include "db/DBHelperTestEnv.h"

namespace {

const std::vector<std::string> kItemsToProcessColumns = {
    "ItemID", "ItemType", "ItemSubtype", "Path", "Duration", "ThumbnailID", "Status", "FileOrigin", "IsMaintain",
    "Setting1", "Setting2", "Setting3", "Setting4", "Setting5", "Setting6", "Setting7", "Setting8", "Setting9"};
const std::vector<std::string> kOnlineQueueColumns = {"ID",        "FileID",     "FileType",  "OnlineSource",
                                                      "FileTitle", "FileArtist", "FileAlbum", "ProcessingType"};

class DBHelperSchemaTest : public CDBHelperTestEnv {
protected:
  int Version() { return static_cast<int>(CRawDB(HelperPath()).Int("SELECT Version FROM Config")); }
};

TEST_F(DBHelperSchemaTest, NewFileHasTheCurrentSchemaAndDefaultRows) {
  const double before = vxm::OleNow();
  CDBHelper* db = Helper();
  EXPECT_FALSE(db->Existed());
  CRawDB raw(HelperPath());
  EXPECT_EQ(raw.Text("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(raw.Text("SELECT Version||','||Logging||','||ServerName||','||ServerPort||','||TranscodingMaxSize||','||"
                     "TranscodingMaxAge||','||ifnull(AllowConnection,'NULL')||','||ifnull(DefaultCodepage,'NULL') "
                     "FROM Config"),
            "144,0,Vexmira Media,53180,80,0,NULL,NULL");
  EXPECT_EQ(raw.Columns("Config").size(), 12u);
  EXPECT_EQ(raw.Columns("ItemsToProcess"), kItemsToProcessColumns);
  EXPECT_EQ(raw.Columns("OnlineQueue"), kOnlineQueueColumns);
  EXPECT_EQ(raw.Columns("Transcoding").size(), 33u);
  EXPECT_EQ(raw.Columns("Transcoding").back(), "DeviceSystem");
  EXPECT_EQ(raw.Columns("Streaming").size(), 18u);
  EXPECT_EQ(raw.Columns("Streaming")[13], "Processing");
  EXPECT_EQ(raw.Text("SELECT group_concat(OnlineSource) FROM OnlineQueueStatus"), "2,5");
  const double sent = Real("SELECT min(LastSent) FROM OnlineQueueStatus");
  EXPECT_GE(sent, before);
  EXPECT_LE(sent, vxm::OleNow());
  EXPECT_EQ(raw.Int("SELECT count(*) FROM sqlite_master WHERE type='index'"), 9);  // 8 + UpdateIDs' UNIQUE
  EXPECT_EQ(raw.Text("SELECT sql FROM sqlite_master WHERE name='Streaming1'"),
            "CREATE UNIQUE INDEX Streaming1 ON Streaming (FileID,DeviceID)");
  EXPECT_EQ(raw.Int("SELECT count(*) FROM sqlite_master WHERE type='trigger'"), 0);
  EXPECT_EQ(db->GetItemsToProcessCount() + db->GetOnlineQueueCount() + db->GetProcessingFoldersCount(), 0);
  EXPECT_EQ(CountLogged("DB path: " + HelperPath()), 1);
  EXPECT_FALSE(Logged("Database versions do not match"));
}

TEST_F(DBHelperSchemaTest, FileAtCurrentVersionOpensWithoutMigration) {
  Helper();
  Restart();
  ClearLog();
  EXPECT_TRUE(Helper()->Existed());
  EXPECT_FALSE(Logged("Database versions do not match"));
  EXPECT_FALSE(Logged("Updating from version"));
}

struct SRefusedCase {
  const char* sql;
  const char* message;
};

TEST_F(DBHelperSchemaTest, UnknownAndNewerFilesAreRefused) {
  const SRefusedCase cases[] = {
      {"DELETE FROM Config", "This file is not a recognized Vexmira Media database!"},
      {"UPDATE Config SET Version=99", "This file is not a recognized Vexmira Media database!"},
      {"UPDATE Config SET Version=145",
       "You are trying to open a newer database (145) with an old Vexmira Media copy (144)!"},
      {"DROP TABLE Config", "Unable to update database!"},
  };
  for (const SRefusedCase& c : cases) {
    SCOPED_TRACE(c.sql);
    Helper();
    Restart();
    CRawDB(HelperPath()).Exec(c.sql);
    ClearLog();
    CDBHelper* db = CDBHelper::GetDB(kServer);
    EXPECT_FALSE(db->IsOpen());
    EXPECT_TRUE(Logged(c.message, LOG_SEVERE));
    EXPECT_TRUE(Logged("Unable to update database!", LOG_SEVERE));
    Restart();
    ASSERT_EQ(unlink(HelperPath().c_str()), 0);
  }
}

TEST_F(DBHelperSchemaTest, Version100MigratesStepByStepTo144) {
  WriteV100();
  CDBHelper* db = Helper();
  EXPECT_TRUE(db->Existed());
  EXPECT_TRUE(Logged("Database versions do not match: 100 vs 144, updating...", LOG_INFO));
  for (int v = 100; v < 144; ++v) {
    EXPECT_EQ(CountLogged(vxm::Format("Updating from version: %d", v)), 1) << v;
    EXPECT_EQ(CountLogged(vxm::Format("Updated to version: %d", v + 1)), 1) << v;
  }
  CRawDB raw(HelperPath());
  EXPECT_EQ(Version(), 144);
  EXPECT_EQ(raw.Columns("ItemsToProcess"), kItemsToProcessColumns);
  EXPECT_EQ(raw.Columns("OnlineQueue"), kOnlineQueueColumns);
  EXPECT_EQ(raw.Text("SELECT group_concat(OnlineSource) FROM OnlineQueueStatus"), "2,5");
  EXPECT_EQ(raw.Columns("UpdateIDs"), std::vector<std::string>{"FolderID"});
  // Config gains only the two columns the steps add.
  EXPECT_EQ(raw.Columns("Config").size(), 11u);
  EXPECT_EQ(raw.Int("SELECT UpdateFoldersWhileStreaming FROM Config"), 1);
  EXPECT_EQ(raw.Columns("Streaming").back(), "StatusSeconds");
  EXPECT_EQ(raw.Columns("Transcoding").back(), "DeviceSystem");

  // Old rows read by position, added columns as 0.
  std::unique_ptr<CDBTranscoding> job;
  db->GetTranscoding(7, job);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->TranscodingPath, "/data/Transcoding/MPEG-TS/502-41.vxmv");
  EXPECT_EQ(job->SubtitleStreamID, -1);
  EXPECT_EQ(job->FrameRate, 0);
  EXPECT_EQ(job->DeviceSystem, 0);
  std::vector<std::unique_ptr<CDBStreaming>> streams;
  ASSERT_EQ(db->GetStreamings(streams), 1u);
  EXPECT_EQ(streams[0]->StatusSeconds, 0);
  EXPECT_EQ(streams[0]->TotalBytes, 4000);
  // The server's interrupted video failed at this first open; the manager's waiting row stays.
  EXPECT_EQ(raw.Text("SELECT group_concat(ItemID||':'||Status) FROM ItemsToProcess"), "501:0,502:6");
}

// A file of version 143 whose online queue holds the same lookup more than
// once keeps the oldest of each, and from then on queues none twice.
TEST_F(DBHelperSchemaTest, Version143KeepsTheOldestOfEachQueuedLookup) {
  Helper();
  Restart();
  CRawDB(HelperPath()).Exec(
      "DROP INDEX OnlineQueue1; UPDATE Config SET Version=143;"
      "INSERT INTO OnlineQueue VALUES (1, 7, 11, 5, 'a', '', '', 0), (2, 7, 11, 5, 'b', '', '', 0),"
      " (3, 7, 11, 5, 'c', '', '', 1), (4, 8, 10, 2, 'd', '', '', 0), (5, 7, 11, 2, 'e', '', '', 0),"
      " (6, 8, 10, 2, 'f', '', '', 0);");
  CDBHelper* db = Helper();
  EXPECT_TRUE(Logged("Updated to version: 144"));
  EXPECT_EQ(Version(), 144);
  CRawDB raw(HelperPath());
  EXPECT_EQ(raw.Text("SELECT group_concat(FileTitle) FROM (SELECT FileTitle FROM OnlineQueue ORDER BY ID)"), "a,c,d,e");
  CDBOnlineQueueItem item;
  item.FileID = 7;
  item.FileType = 11;
  item.OnlineSource = 5;
  item.FileTitle = "g";
  db->AddItemToProcessed(item);
  EXPECT_EQ(db->GetOnlineQueueCount(), 4);
}

TEST_F(DBHelperSchemaTest, StepThatFindsItsColumnPresentStillRaisesTheVersion) {
  // A file at 110: step 118 creates OnlineQueue with ProcessingType, so 132's ADD COLUMN does not prepare.
  WriteV100(
      "ALTER TABLE ItemsToProcess ADD COLUMN Setting5; ALTER TABLE ItemsToProcess ADD COLUMN Setting6;"
      "ALTER TABLE ItemsToProcess ADD COLUMN Setting7; ALTER TABLE Config ADD COLUMN PlayCountPercent;"
      "UPDATE Config SET Version=110;");
  Helper();
  EXPECT_TRUE(Logged("Updated to version: 133"));
  EXPECT_FALSE(Logged("Failed to upgrade"));
  EXPECT_EQ(Version(), 144);
  EXPECT_EQ(CRawDB(HelperPath()).Columns("OnlineQueue"), kOnlineQueueColumns);
}

TEST_F(DBHelperSchemaTest, FailedStepKeepsItsVersionAndFailsTheOpen) {
  WriteV100("CREATE TABLE UpdateIDs (FolderID INTEGER UNIQUE); UPDATE Config SET Version=140;");
  EXPECT_FALSE(CDBHelper::GetDB(kServer)->IsOpen());
  EXPECT_TRUE(Logged("Failed to upgrade from version: 140", LOG_SEVERE));
  EXPECT_TRUE(Logged("Unable to update database!", LOG_SEVERE));
  EXPECT_EQ(Version(), 140);
}

TEST_F(DBHelperSchemaTest, FailedStepIsRolledBackWholeWhileEarlierStepsStay) {
  // Step 118 creates OnlineQueue, then fails on the OnlineQueueStatus that is already there.
  WriteV100("CREATE TABLE OnlineQueueStatus (OnlineSource INTEGER,LastSent INTEGER);");
  EXPECT_FALSE(CDBHelper::GetDB(kServer)->IsOpen());
  EXPECT_TRUE(Logged("Failed to upgrade from version: 118"));
  CRawDB raw(HelperPath());
  EXPECT_EQ(Version(), 118);
  EXPECT_EQ(raw.Int("SELECT count(*) FROM sqlite_master WHERE name='OnlineQueue'"), 0);
  EXPECT_EQ(raw.Columns("Transcoding").back(), "FrameRate");  // step 116 stays
}

TEST_F(DBHelperSchemaTest, StartupCleanupRunsOncePerProcessOnOwnRowsOnly) {
  Helper();
  Restart();
  {
    CRawDB raw(HelperPath());
    raw.Exec(
        "INSERT INTO ItemsToProcess (ItemID, Status, FileOrigin) VALUES (1, 2, 1), (2, 3, 1), (3, 4, 1), (4, 1, 1),"
        " (5, 5, 1), (6, 0, 1), (7, 2, 2), (8, 1, 2);"
        "INSERT INTO ProcessingFolders (FolderID, FileOrigin) VALUES (10, 1), (11, 2);"
        "INSERT INTO Transcoding (ID, Origin, Status) VALUES (20, 1, 1), (21, 1, 3), (22, 1, 9), (23, 2, 3);"
        "INSERT INTO Streaming (ID, FileID, Origin) VALUES (30, 1, 1), (31, 2, 2);");
  }
  ClearLog();
  Helper(kServer);
  CRawDB raw(HelperPath());
  // Its rows being processed fail; claimed and finished ones wait again; the other program's stay.
  EXPECT_EQ(raw.Text("SELECT group_concat(ItemID||':'||Status) FROM ItemsToProcess"),
            "1:6,2:6,3:6,4:0,5:0,6:0,7:2,8:1");
  EXPECT_EQ(raw.Text("SELECT group_concat(FolderID) FROM ProcessingFolders"), "11");
  EXPECT_EQ(raw.Text("SELECT group_concat(ID) FROM Transcoding"), "20,23");
  EXPECT_EQ(raw.Text("SELECT group_concat(ID) FROM Streaming"), "31");

  // A second thread of the same process: no second clean-up, no version check, no "DB path" line.
  raw.Exec("INSERT INTO Transcoding (ID, Origin, Status) VALUES (24, 1, 3); UPDATE Config SET Version=145;");
  OnThread(kServer, [](CDBHelper&) {});
  EXPECT_EQ(raw.Text("SELECT group_concat(ID) FROM Transcoding"), "20,23,24");
  EXPECT_EQ(CountLogged("DB path:"), 1);
}

TEST_F(DBHelperSchemaTest, VanishedFileIsMadeAgainByALaterOpen) {
  Helper();
  Restart();
  Helper();  // the process's first open is done
  CDBHelper::CloseDB(false);
  ASSERT_EQ(unlink(HelperPath().c_str()), 0);
  CDBHelper* db = Helper();
  EXPECT_FALSE(db->Existed());
  EXPECT_EQ(CRawDB(HelperPath()).Int("SELECT Version FROM Config"), 144);
}

}  // namespace
