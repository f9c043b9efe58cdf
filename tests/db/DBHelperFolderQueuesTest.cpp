// Folders being walked, the criteria queue and the folder-tree changes.
#include "core/db/DBProcessingFolder.h"
#include "db/DBHelperTestEnv.h"

namespace {

using DBHelperFolderQueuesTest = CDBHelperTestEnv;

TEST_F(DBHelperFolderQueuesTest, WalkedFolderCarriesTheWalkersOriginAndProgress) {
  CDBHelper* db = Helper(kManager);
  // Starting from 5 shows that an empty table sets both totals to 0 instead of leaving them alone.
  int64_t files = 5, current = 5;
  db->GetProcessingFoldersTotals(files, current);
  EXPECT_EQ(files, 0);
  EXPECT_EQ(current, 0);

  CDBProcessingFolder folder;
  folder.FolderID = 31;
  folder.Path = "/media/Älbum/";
  folder.FileOrigin = 1;  // ignored
  folder.ParentID = 30;
  folder.ActionType = 4;
  db->AddItemToProcessed(folder);
  folder.FolderID = 32;
  db->AddItemToProcessed(folder);
  // The four columns run together: the path, then origin 2 (the manager's, not the 1 set above),
  // parent 30 and action 4.
  EXPECT_EQ(CRawDB(HelperPath()).Text("SELECT Path||FileOrigin||ParentID||ActionType FROM ProcessingFolders LIMIT 1"),
            "/media/Älbum/2304");
  EXPECT_TRUE(db->IsFolderProcessing(31));
  EXPECT_FALSE(db->IsFolderProcessing(33));
  db->SetFolderFileCount(31, 10);
  db->SetFolderCurrentCount(31, 4);
  db->SetFolderFileCount(32, 3);
  db->GetProcessingFoldersTotals(files, current);
  // The totals are sums over both folders: 10 + 3 files, and 4 + 0 done, since folder 32 was given
  // no current count.
  EXPECT_EQ(files, 13);
  EXPECT_EQ(current, 4);
  EXPECT_EQ(db->GetProcessingFoldersCount(), 2);
  db->DeleteProcessedFolder(31);
  EXPECT_EQ(db->GetProcessingFoldersCount(), 1);
  EXPECT_FALSE(Logged("Folder not found"));
}

// An update that matches no row is not an SQL error, so the helper has to notice it by itself. The
// log is cleared first so that the size of 1 counts this call alone.
TEST_F(DBHelperFolderQueuesTest, FileCountForAFolderNotBeingWalkedIsLoggedOnce) {
  CDBHelper* db = Helper();
  ClearLog();
  db->SetFolderFileCount(9, 3);
  EXPECT_TRUE(Logged("Folder not found in processing: 9", LOG_SEVERE));
  EXPECT_EQ(Records().size(), 1u);
}

TEST_F(DBHelperFolderQueuesTest, CriteriaQueueHandsOutWaitingItems) {
  CDBHelper* db = Helper();
  int type = -1;
  // An empty queue is told by the returned 0, with `type` left untouched. The type cannot tell it,
  // because 0 is also a valid type, as item 70 shows.
  EXPECT_EQ(db->GetNextCriteriaToProcess(type), 0);
  EXPECT_EQ(type, -1);
  db->AddItemToProcessed(int64_t{70}, 0);
  db->AddItemToProcessed(int64_t{71}, 3);
  EXPECT_EQ(db->GetCriteriaToProcessCount(), 2);
  EXPECT_TRUE(db->HasCriteriaToProcess());
  EXPECT_EQ(db->GetNextCriteriaToProcess(type), 70);
  EXPECT_EQ(type, 0);
  db->SetCriteriaProcessed(70, 2);
  // Only waiting items are counted: status 2 takes 70 out of the count and out of the hand-out,
  // before its row is deleted.
  EXPECT_EQ(db->GetCriteriaToProcessCount(), 1);
  EXPECT_EQ(db->GetNextCriteriaToProcess(type), 71);
  EXPECT_EQ(type, 3);
  db->SetCriteriaProcessed(71, 2);
  EXPECT_FALSE(db->HasCriteriaToProcess());
  db->DeleteProcessedCriteria(70);
  db->DeleteProcessedCriteria(71);
  EXPECT_EQ(CRawDB(HelperPath()).Int("SELECT count(*) FROM CriteriaItemsToProcess"), 0);
}

// Title, parent and type together form the key, not the FolderID. Adding 8 is refused and the log
// names the 7 already stored, while type 4 makes a second row for 7. The quotes in the title must
// pass through both the insert and the lookup unharmed.
TEST_F(DBHelperFolderQueuesTest, FolderTreeChangeIsRecordedOncePerTitleParentAndType) {
  CDBHelper* db = Helper();
  db->AddFolderToProcess(7, "Rock 'n' Roll", 3, 1);
  db->AddFolderToProcess(8, "Rock 'n' Roll", 3, 1);
  EXPECT_TRUE(Logged("Folder already found: Rock 'n' Roll, 3, 1 [7]", LOG_INFO));
  db->AddFolderToProcess(7, "Rock 'n' Roll", 3, 4);
  EXPECT_EQ(CRawDB(HelperPath()).Text("SELECT group_concat(FolderID||':'||Type) FROM FoldersToProcess"), "7:1,7:4");
  EXPECT_EQ(db->FindFolderToProcess("Rock 'n' Roll", 3, 4), 7);
  // The same title and type under another parent is no match, which is answered with 0.
  EXPECT_EQ(db->FindFolderToProcess("Rock 'n' Roll", 4, 4), 0);
}

// With both tables gone, each of the six calls below must fail without stopping the next one, and
// each must leave its own severe message naming the item.
TEST_F(DBHelperFolderQueuesTest, FailedWritesAreLogged) {
  CDBHelper* db = Helper();
  CRawDB(HelperPath()).Exec("DROP TABLE ProcessingFolders; DROP TABLE CriteriaItemsToProcess");
  ClearLog();
  CDBProcessingFolder folder;
  folder.FolderID = 4;
  db->AddItemToProcessed(folder);
  db->SetFolderCurrentCount(4, 2);
  db->DeleteProcessedFolder(4);
  db->AddItemToProcessed(int64_t{5}, 0);
  db->SetCriteriaProcessed(5, 3);
  db->DeleteProcessedCriteria(5);
  for (const char* message :
       {"Error when adding folder 4 to processing database!", "Error when setting current count 2 for folder 4",
        "Unable to delete folder from processing queue: 4 (1)", "Error when adding criteria 5 to processing database!",
        "Error when setting criteria status 3 for item 5", "Unable to delete criteria from processing queue: 5 (1)"})
    EXPECT_TRUE(Logged(message, LOG_SEVERE)) << message;
}

}  // namespace
