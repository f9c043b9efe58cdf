// Streaming records: one per item and device, their progress, visibility and
// the pass marker of the streaming-status thread.
#include <memory>

#include "core/db/DBStreaming.h"
#include "db/DBHelperTestEnv.h"

namespace {

class DBHelperStreamingTest : public CDBHelperTestEnv {
protected:
  int64_t Add(int64_t fileId, int64_t deviceId = 1, int origin = 1) {
    CDBStreaming record;
    record.FileID = fileId;
    record.DeviceID = deviceId;
    record.Origin = origin;
    return Helper()->AddStreaming(record);
  }
  std::string Column(const std::string& column) {
    return CRawDB(HelperPath()).Text("SELECT group_concat(" + column + ") FROM Streaming");
  }
};

TEST_F(DBHelperStreamingTest, NewRecordAsConstructed) {
  CDBStreaming record;
  record.FileID = 8;
  record.DeviceID = 2;
  record.FilePath = "/music/ä.flac";
  record.TotalBytes = 1 << 20;
  record.StartTime = CDBDate(46000.5);
  record.LastSent = CDBDate(46000.75);
  const int64_t id = Helper()->AddStreaming(record);
  ASSERT_GT(id, 0);
  EXPECT_EQ(record.ID, id);
  EXPECT_EQ(CRawDB(HelperPath()).Text("SELECT Visible||PlayCountSet||StatusSeconds||Processing FROM Streaming"),
            "1050");
  std::vector<std::unique_ptr<CDBStreaming>> records;
  ASSERT_EQ(Helper()->GetStreamings(records), 1u);
  const CDBStreaming& r = *records[0];
  EXPECT_EQ(r.ID, id);
  EXPECT_EQ(r.FilePath, "/music/ä.flac");
  EXPECT_EQ(r.TotalBytes, 1 << 20);
  EXPECT_DOUBLE_EQ(r.StartTime.Value, 46000.5);
  EXPECT_DOUBLE_EQ(r.LastSent.Value, 46000.75);
  EXPECT_TRUE(r.Visible);
  EXPECT_FALSE(r.PlayCountSet);
  EXPECT_EQ(r.StatusSeconds, 5);
}

TEST_F(DBHelperStreamingTest, SecondRecordForTheSameItemAndDeviceIsRefused) {
  const int64_t first = Add(8, 2);
  CDBStreaming again;
  again.FileID = 8;
  again.DeviceID = 2;
  EXPECT_EQ(Helper()->AddStreaming(again), 0);
  EXPECT_EQ(again.ID, 0);
  EXPECT_EQ(Helper()->GetStreamingID(8, 2), first);
  EXPECT_GT(Add(8, 3), 0);
  EXPECT_EQ(Helper()->GetStreamingID(9, 2), 0);
}

TEST_F(DBHelperStreamingTest, ProgressStampsTheClockAndShowsTheStreamAgain) {
  const int64_t id = Add(8);
  CDBHelper* db = Helper();
  db->SetClock([] { return 46001.125; });
  db->SetStreamingVisible(id, false);
  EXPECT_FALSE(db->HasStreaming(true));
  EXPECT_TRUE(db->HasStreaming(false));
  db->SetStreamingProgress(id, 4096, 8192);
  EXPECT_TRUE(db->HasStreaming(true));
  db->SetStreamingPlayCountSet(id);
  std::vector<std::unique_ptr<CDBStreaming>> records;
  db->GetStreamings(records);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]->CurrentByte, 4096);
  EXPECT_EQ(records[0]->TotalBytes, 8192);
  EXPECT_DOUBLE_EQ(records[0]->LastSent.Value, 46001.125);
  EXPECT_TRUE(records[0]->PlayCountSet);
}

TEST_F(DBHelperStreamingTest, PassMarkerCoversEveryRowIncludingLateOnes) {
  CDBHelper* db = Helper();
  EXPECT_FALSE(db->HasStreaming(false));
  Add(1);
  Add(2);
  EXPECT_FALSE(db->GetProcessingStreaming());
  db->SetStreamingProcessing(true);
  EXPECT_TRUE(db->GetProcessingStreaming());
  Add(3);  // arrives during the pass
  EXPECT_EQ(Column("Processing"), "1,1,0");
  db->SetStreamingProcessing(false);
  EXPECT_EQ(Column("Processing"), "0,0,0");
  EXPECT_FALSE(db->GetProcessingStreaming());
}

TEST_F(DBHelperStreamingTest, RestartDropsOnlyTheRestartedProgramsRecords) {
  Add(1, 1, 1);
  const int64_t manager = Add(2, 1, 2);
  Add(3, 1, 1);
  Restart();
  Helper(kServer);
  EXPECT_EQ(Column("ID"), std::to_string(manager));
  Helper()->DeleteStreaming(manager);
  EXPECT_FALSE(Helper()->HasStreaming(false));
}

}  // namespace
