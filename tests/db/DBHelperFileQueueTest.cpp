// The file-processing queue shared by the two programs: claiming, progress,
// and what each program's stop and start do to the rows.
#include <memory>
#include <vector>

#include "core/db/DBItemToProcess.h"
#include "db/DBHelperTestEnv.h"

namespace {

// Drives the shared file queue through the helper's own calls and reads the outcome over a
// separate raw connection, so what is checked is what reached the file. A row waits at Status 0,
// is claimed at 1, is worked on at 2 to 4, is finished at 5 and has failed at 6; FileOrigin tells
// the server (1) from the manager (2). Tests that need rows in a given state insert them raw,
// after a first Helper() call has opened the database, then claim, advance, stop or restart and
// compare the whole table as one string.
class DBHelperFileQueueTest : public CDBHelperTestEnv {
protected:
  static CDBItemToProcess Item(int64_t id, int type = 11) {
    CDBItemToProcess item;
    item.ItemID = id;
    item.ItemType = type;
    item.Path = "/media/" + std::to_string(id);
    return item;
  }
  // "ItemID:Status:FileOrigin" of every row, in row order.
  std::string Rows() {
    // In SQL a NULL operand makes the whole joined text NULL, and group_concat skips it, so a row
    // with a NULL in one of these columns would be missing from the result.
    return CRawDB(HelperPath()).Text(
        "SELECT group_concat(ItemID||':'||Status||':'||FileOrigin, ' ') FROM ItemsToProcess");
  }
  // `values` is one or more bracketed tuples pasted into the SQL as they are; the columns not
  // named take the table's defaults.
  void Insert(const std::string& values) {
    CRawDB(HelperPath()).Exec("INSERT INTO ItemsToProcess (ItemID, Status, FileOrigin) VALUES " + values);
  }
};

TEST_F(DBHelperFileQueueTest, ClaimHandsOutTheQueuedValues) {
  CDBHelper* db = Helper(kManager);
  CDBItemToProcess item = Item(41, 10);
  item.ItemSubtype = 12;
  item.Duration = 123456789;
  item.ThumbnailID = 77;
  item.Status = 5;      // ignored: a new row waits
  item.FileOrigin = 1;  // ignored: the inserting program
  item.IsMaintain = true;
  item.Setting1 = false;
  item.Setting5 = true;
  item.Setting9 = 38;
  db->AddItemToProcessed(item);
  EXPECT_EQ(Rows(), "41:0:2");

  std::unique_ptr<CDBItemToProcess> claimed;
  ASSERT_TRUE(db->GetNextFileToProcess(claimed, CDBHelper::kOriginManager));
  ASSERT_TRUE(claimed);
  EXPECT_EQ(claimed->ItemID, 41);
  EXPECT_EQ(claimed->ItemType, 10);
  EXPECT_TRUE(claimed->IsMaintain);
  EXPECT_FALSE(claimed->Setting1);
  // Setting2 was not assigned above, so true is its default, while Setting1 shows that an explicit
  // false survives the queue.
  EXPECT_TRUE(claimed->Setting2);
  EXPECT_TRUE(claimed->Setting5);
  EXPECT_EQ(claimed->Setting9, 38);
  EXPECT_EQ(claimed->Path, "");  // read separately
  // 77 was queued, but the claim does not carry it. The path, subtype and duration come from
  // GetFileToProcess below.
  EXPECT_EQ(claimed->ThumbnailID, 0);
  EXPECT_TRUE(Logged("Next file to process: 41, 10, origin: 2", LOG_INFO));
  EXPECT_EQ(Rows(), "41:1:2");

  std::string path;
  int type = 0, subtype = 0;
  int64_t duration = 0;
  ASSERT_TRUE(db->GetFileToProcess(41, path, type, subtype, duration));
  EXPECT_EQ(path, "/media/41");
  EXPECT_EQ(subtype, 12);
  EXPECT_EQ(duration, 123456789);
  EXPECT_FALSE(db->GetFileToProcess(42, path, type, subtype, duration));
}

TEST_F(DBHelperFileQueueTest, EmptyQueueHandsOutNothing) {
  std::unique_ptr<CDBItemToProcess> claimed;
  EXPECT_FALSE(Helper()->GetNextFileToProcess(claimed, CDBHelper::kOriginServer));
  EXPECT_FALSE(claimed);
  EXPECT_FALSE(Logged("Next file to process"));
}

// Type 11 is the video here. Items 1 and 3 have the greatest Duration (5000) but other types, so 4
// (900) and then 2 (50) must come before them; the order of the last two is left open.
TEST_F(DBHelperFileQueueTest, VideosFirstClaimsTheLongestWaitingVideo) {
  Helper();
  Insert("(1, 0, 2), (2, 0, 2), (3, 0, 2), (4, 0, 2)");
  CRawDB(HelperPath()).Exec(
      "UPDATE ItemsToProcess SET ItemType=CASE ItemID WHEN 1 THEN 12 WHEN 3 THEN 10 ELSE 11 END, "
      "Duration=CASE ItemID WHEN 2 THEN 50 WHEN 4 THEN 900 ELSE 5000 END");
  CDBHelper* db = Helper();
  std::vector<int64_t> order;
  for (std::unique_ptr<CDBItemToProcess> claimed;
       db->GetNextFileToProcess(claimed, CDBHelper::kOriginServer, false, true) && claimed;) {
    order.push_back(claimed->ItemID);
    // Moves the row on from claimed: a row left at 1 can be handed out again to the same program,
    // and the loop relies on the queue running dry.
    db->SetFileProcessed(claimed->ItemID, "", 0, 2);
  }
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(order[0], 4);  // the longer video
  EXPECT_EQ(order[1], 2);
}

// Item 5 has two rows, one failed and one waiting. The waiting one makes the item claimable, and
// the claim then marks both rows and changes their origin from 2 to 1. Item 6 has only a failed
// row, so it is passed over.
TEST_F(DBHelperFileQueueTest, ClaimTakesEveryRowOfTheItemAndFailedRowsStay) {
  Helper();
  Insert("(5, 6, 2), (5, 0, 2), (6, 6, 1)");
  CDBHelper* db = Helper();
  std::unique_ptr<CDBItemToProcess> claimed;
  ASSERT_TRUE(db->GetNextFileToProcess(claimed, CDBHelper::kOriginServer));
  EXPECT_EQ(Rows(), "5:1:1 5:1:1 6:6:1");
  db->SetFileProcessed(5, "", 0, 2);
  EXPECT_EQ(Rows(), "5:2:1 5:2:1 6:6:1");
  claimed.reset();
  EXPECT_FALSE(db->GetNextFileToProcess(claimed, CDBHelper::kOriginServer));  // 6 is never claimed again
  // Both counts are of rows, not items: the two rows of item 5 are unprocessed, and the failed row
  // of item 6 is added only in the total of 3.
  EXPECT_EQ(db->GetUnprocessedItemsCount(), 2);
  EXPECT_EQ(db->GetItemsToProcessCount(), 3);
  db->DeleteProcessedFile(5);
  EXPECT_EQ(Rows(), "6:6:1");
}

// One call does two things: waiting row 2 becomes claimed, yet the item handed out is 1, which
// this program had claimed before.
TEST_F(DBHelperFileQueueTest, ClaimResumesAnOlderClaimOfTheSameProgram) {
  Helper();
  Insert("(1, 1, 1), (2, 0, 1)");
  std::unique_ptr<CDBItemToProcess> claimed;
  ASSERT_TRUE(Helper()->GetNextFileToProcess(claimed, CDBHelper::kOriginServer));
  EXPECT_EQ(claimed->ItemID, 1);
  EXPECT_EQ(Rows(), "1:1:1 2:1:1");
}

struct SProcessedCase {
  const char* path;
  int64_t thumbnail;
  const char* expected;  // Path:ThumbnailID:Status
};

TEST_F(DBHelperFileQueueTest, SetFileProcessedReplacesPathAndThumbnailOnlyWhenGiven) {
  // The two values are written as a pair. With neither given, both stay; giving either one
  // overwrites both, so a path alone sets the thumbnail from 4 to 0, and a thumbnail alone empties
  // the path.
  const SProcessedCase cases[] = {
      {"", 0, "/media/9:4:3"},
      {"/final/9", 0, "/final/9:0:3"},
      {"", 8, ":8:3"},
  };
  CDBHelper* db = Helper();
  for (const SProcessedCase& c : cases) {
    SCOPED_TRACE(c.expected);
    CDBItemToProcess item = Item(9);
    item.ThumbnailID = 4;
    db->AddItemToProcessed(item);
    db->SetFileProcessed(9, c.path, c.thumbnail, 3);
    EXPECT_EQ(CRawDB(HelperPath()).Text("SELECT Path||':'||ThumbnailID||':'||Status FROM ItemsToProcess"), c.expected);
    // The SELECT above has no WHERE, so the row must be gone before the next case adds item 9
    // again.
    db->DeleteProcessedFile(9);
  }
}

// A stop puts a program's rows at 1 and 5 back to 0. Rows being worked on (3 and 6) and the failed
// row 7 keep their status, unlike at a restart, where those in work fail.
TEST_F(DBHelperFileQueueTest, StoppingProgramReturnsOnlyItsOwnClaimedAndFinishedRows) {
  Helper();
  Insert("(1, 1, 1), (2, 5, 1), (3, 2, 1), (4, 1, 2), (5, 5, 2), (6, 3, 2), (7, 6, 1)");
  Helper(kServer)->ResetItemsToProcess();
  EXPECT_EQ(Rows(), "1:0:1 2:0:1 3:2:1 4:1:2 5:5:2 6:3:2 7:6:1");
  OnThread(kManager, [](CDBHelper& db) { db.ResetItemsToProcess(); });
  EXPECT_EQ(Rows(), "1:0:1 2:0:1 3:2:1 4:0:2 5:0:2 6:3:2 7:6:1");
}

// A killed program's rows: those it was processing fail, those it had claimed
// or finished without deleting wait again (a finished row's last writes may
// be missing), its own alone.
TEST_F(DBHelperFileQueueTest, RestartedProgramRecoversItsInterruptedRowsAndDropsItsFolders) {
  Helper();
  Insert("(1, 2, 1), (2, 3, 1), (3, 4, 1), (4, 1, 1), (5, 2, 2), (6, 4, 2), (7, 5, 2), (8, 1, 2), (9, 5, 1), "
         "(10, 0, 2), (11, 6, 2), (12, 3, 2)");
  CRawDB(HelperPath()).Exec("INSERT INTO ProcessingFolders (FolderID, FileOrigin) VALUES (10, 1), (11, 2)");
  Restart();
  // The empty body is enough: opening the helper as the manager runs the recovery. Its rows 5, 6
  // and 12 go to 6, and 7 and 8 go back to 0, while the server's rows 1 to 4 and 9 stay as they
  // were.
  OnThread(kManager, [](CDBHelper&) {});
  const std::string recovered = "1:2:1 2:3:1 3:4:1 4:1:1 5:6:2 6:6:2 7:0:2 8:0:2 9:5:1 10:0:2 11:6:2 12:6:2";
  EXPECT_EQ(Rows(), recovered);
  EXPECT_EQ(CRawDB(HelperPath()).Text("SELECT group_concat(FolderID) FROM ProcessingFolders"), "10");
  CDBHelper* db = Helper(kServer);  // same process: no second clean-up
  EXPECT_EQ(Rows(), recovered);
  // Twelve rows less the four now at 6 (5, 6, 11 and 12).
  EXPECT_EQ(db->GetUnprocessedItemsCount(), 8);
}

// The kind is read from the Status, not the ItemType: 2 counts as video, 3 as music, 4 as photo.
// Rows of both origins count, and starting from -1 proves that the zero for photos was really
// written.
TEST_F(DBHelperFileQueueTest, CountsByProcessingKind) {
  Helper();
  Insert("(1, 2, 1), (2, 2, 2), (3, 3, 1), (4, 0, 1), (5, 6, 1)");
  int64_t videos = -1, music = -1, photos = -1;
  Helper()->GetItemsToProcessCounts(videos, music, photos);
  EXPECT_EQ(videos, 2);
  EXPECT_EQ(music, 1);
  EXPECT_EQ(photos, 0);
  EXPECT_EQ(Helper()->GetItemsToProcessCount(), 5);
  EXPECT_EQ(Helper()->GetUnprocessedItemsCount(), 4);
}

// The polls' yes-or-no answer, against the count, as the rows change under a
// kept statement (written by another connection between the asks).
TEST_F(DBHelperFileQueueTest, UnprocessedAnswerFollowsTheRows) {
  CDBHelper* db = Helper();
  // The cases build on each other, as no row is removed between them: two failed rows must still
  // answer false before a waiting one turns the answer to true.
  const struct {
    const char* insert;  // rows added before the ask, "" for none
    bool unprocessed;
  } cases[] = {
      {"", false}, {"(1, 6, 1)", false}, {"(2, 6, 2)", false}, {"(3, 0, 2)", true}, {"(4, 2, 1)", true},
  };
  for (const auto& c : cases) {
    if (*c.insert) Insert(c.insert);
    EXPECT_EQ(db->HasUnprocessedItems(), c.unprocessed) << c.insert;
    EXPECT_EQ(db->HasUnprocessedItems(), db->GetUnprocessedItemsCount() > 0) << c.insert;
  }
  CRawDB(HelperPath()).Exec("UPDATE ItemsToProcess SET Status=6");
  EXPECT_FALSE(db->HasUnprocessedItems());
  CRawDB(HelperPath()).Exec("DROP TABLE ItemsToProcess");
  EXPECT_FALSE(db->HasUnprocessedItems());  // an error reads as nothing to do
}

TEST_F(DBHelperFileQueueTest, FailedWritesAreLogged) {
  CDBHelper* db = Helper();
  CRawDB(HelperPath()).Exec("DROP TABLE ItemsToProcess");
  // Drops what was logged so far, so the messages found below come from the three failing calls.
  ClearLog();
  db->AddItemToProcessed(Item(12));
  db->SetFileProcessed(12, "", 0, 3);
  db->DeleteProcessedFile(12);
  EXPECT_TRUE(Logged("Error when adding item 12 to processing database!", LOG_SEVERE));
  EXPECT_TRUE(Logged("Error when setting status 3 to file 12", LOG_SEVERE));
  EXPECT_TRUE(Logged("Unable to delete item from processing queue: 12 (1)", LOG_SEVERE));
}

}  // namespace
