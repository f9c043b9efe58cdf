// The manager's status queries and queue edits on queues filled by the
// programs' own producers (jobs, streams, items, folders being walked, folder
// changes), and the library totals.
#include <functional>

#include "ManagerOpsEnv.h"
#include "core/db/DBFolderToProcess.h"
#include "core/db/DBItemToProcess.h"
#include "core/db/DBProcessingFolder.h"
#include "core/db/DBStreaming.h"
#include "core/db/DBTranscoding.h"

namespace {

// Each test fills the queues through the calls that producers use, then runs a table of queries
// and edits whose answers are turned into short strings for comparison. The rows of a table are
// steps on one database, not independent cases: an edit in one row is the starting point of the
// next, so a row can't be moved or removed on its own.
class WorkQueueTest : public CManagerOpsTest {
protected:
  // One job per (status, origin), started in this order (the newest last).
  std::vector<int64_t> AddJobs(const std::vector<std::pair<int, int>>& jobs) {
    std::vector<int64_t> ids;
    // The start time is raised before each use, so the first job gets 45001 and the second 45002.
    // No two are equal, which makes "newest first" a definite order.
    double start = 45000.0;
    for (const auto& [status, origin] : jobs) {
      CDBTranscoding job;
      // ids.size() is read before the new ID is added, so the first job is "job 0" and the number
      // is its index in the list passed in.
      job.FileTitle = "job " + std::to_string(ids.size());
      job.Status = status;
      job.Origin = origin;
      job.StartTime = CDBDate(start += 1.0);
      ids.push_back(Helper().AddTranscoding(job));
      // An ASSERT can't be used here, because it returns without a value and this function returns
      // the IDs.
      EXPECT_GT(ids.back(), 0);
    }
    return ids;
  }
  // Gives one digit per job in the order they were added; the five jobs of TranscodingJobs start
  // as "13591". It stays readable only while every status has a single digit.
  std::string Statuses() {
    std::string text;
    for (int64_t status : Column(Helper(), "SELECT Status FROM Transcoding ORDER BY ID"))
      text += std::to_string(status);
    return text;
  }
  // Keeps the order of the list, so the comparison checks the sorting of the query as well as its
  // selection.
  std::string Titles(const std::vector<std::unique_ptr<CDBTranscoding>>& jobs) {
    std::string text;
    for (const auto& job : jobs) text += (text.empty() ? "" : ",") + job->FileTitle;
    return text;
  }
};

TEST_F(WorkQueueTest, TranscodingJobs) {
  // Statuses 1 queued, 3 converting, 5 failed, 9 held; origins 1 server, 2 manager.
  const std::vector<std::pair<int, int>> jobs = {{1, 1}, {3, 1}, {5, 2}, {9, 2}, {1, 2}};
  // The queries come first, on "13591"; four jobs are active, all but the failed one. Then the
  // cancels follow. The manager owns 5, 9 and the last 1, and only that 1 is queued, giving
  // "13596". All of the server's turns 1 and 3 into 6, giving "66596". No status 1 is left for the
  // third cancel, so nothing changes, and the last one takes 5 and 9 too.
  const struct {
    const char* name;
    std::function<std::string()> run;
    const char* expected;
  } cases[] = {
      {"running and finished, newest first",
       [&] {
         std::vector<std::unique_ptr<CDBTranscoding>> list;
         Helper().GetTranscodings(list, false, false);
         return Titles(list);
       },
       "job 2,job 1"},
      {"queued and held",
       [&] {
         std::vector<std::unique_ptr<CDBTranscoding>> list;
         Helper().GetTranscodings(list, true, false);
         return Titles(list);
       },
       "job 4,job 3,job 0"},
      {"all, whatever the queued flag",
       [&] {
         std::vector<std::unique_ptr<CDBTranscoding>> list;
         Helper().GetTranscodings(list, false, true);
         return std::to_string(list.size()) + ":" + list.front()->FileTitle;
       },
       "5:job 4"},
      {"active count", [&] { return std::to_string(Helper().GetActiveTranscodingCount()); }, "4"},
      // CancelTranscodings in its four forms; 6 is the cancel request.
      {"cancel queued of the manager", [&] { Helper().CancelTranscodings(2, false); return Statuses(); }, "13596"},
      {"cancel all of the server", [&] { Helper().CancelTranscodings(1, true); return Statuses(); }, "66596"},
      {"cancel queued of both", [&] { Helper().CancelTranscodings(0, false); return Statuses(); }, "66596"},
      {"cancel all of both", [&] { Helper().CancelTranscodings(0, true); return Statuses(); }, "66666"},
      {"cancel requests stay active until acted on",
       [&] { return std::to_string(Helper().GetActiveTranscodingCount()); }, "5"},
  };
  // The lambdas above only run in the loop below, so the jobs can be added after the table is
  // built.
  AddJobs(jobs);
  for (const auto& c : cases) EXPECT_EQ(c.run(), c.expected) << c.name;
  // Queued-only cancel of both programs on fresh jobs.
  Exec(Helper(), "DELETE FROM Transcoding");
  // The table's queued-only cancel of both origins found nothing left to cancel, so it's repeated
  // here on a full set.
  AddJobs(jobs);
  EXPECT_TRUE(Helper().CancelTranscodings(0, false));
  // From "13591" the two queued jobs, one of each origin, become 6, while converting, failed and
  // held jobs keep their status.
  EXPECT_EQ(Statuses(), "63596");
}

TEST_F(WorkQueueTest, StreamsItemsAndFolderChanges) {
  // Only the hidden stream sets Visible; the shown one relies on the default, which the first row
  // below checks as well.
  CDBStreaming shown, hidden;
  shown.FileID = 1;
  shown.FileTitle = "shown";
  hidden.FileID = 2;
  hidden.Visible = false;
  ASSERT_GT(Helper().AddStreaming(shown), 0);
  ASSERT_GT(Helper().AddStreaming(hidden), 0);

  for (int id = 1; id <= 6; ++id) {
    CDBItemToProcess item;
    item.ItemID = id;
    item.Path = "/media/" + std::to_string(id);
    item.ItemType = 10;
    item.Setting3 = true;
    Helper().AddItemToProcessed(item);
  }
  // The last argument is the new state. Items 2 and 3, with states 2 and 4, must be listed as
  // being processed, and items 4 and 5, with state 6, as failed. Items 1 and 6 are left alone and
  // must appear in neither list.
  Helper().SetFileProcessed(2, "", 0, 2);
  Helper().SetFileProcessed(3, "", 0, 4);
  Helper().SetFileProcessed(4, "", 0, 6);
  Helper().SetFileProcessed(5, "", 0, 6);
  CDBProcessingFolder walked;
  walked.FolderID = 40;
  walked.Path = "/media/";
  walked.FileCount = 9;
  walked.ActionType = 1;
  // The same call name takes a folder here, and the folder must come back in the second list of
  // GetProcessingItems, apart from the items.
  Helper().AddItemToProcessed(walked);

  const struct {
    const char* name;
    std::function<std::string()> run;
    const char* expected;
  } cases[] = {
      {"visible streams",
       [&] {
         std::vector<std::unique_ptr<CDBStreaming>> list;
         Helper().GetStreamings(list, true);
         return std::to_string(list.size()) + list[0]->FileTitle;
       },
       "1shown"},
      {"every stream",
       [&] {
         std::vector<std::unique_ptr<CDBStreaming>> list;
         // Uses the returned count, where the row before uses the size of the list.
         return std::to_string(Helper().GetStreamings(list, false));
       },
       "2"},
      {"items being processed and folders being walked",
       [&] {
         std::vector<std::unique_ptr<CDBItemToProcess>> items;
         std::vector<std::unique_ptr<CDBProcessingFolder>> folders;
         Helper().GetProcessingItems(items, folders);
         // Read from the left: items 2 and 3, the path of item 3, then after the bar one folder,
         // its path "/media/" and its file count 9. The closing "s" shows that Setting3 survived
         // the round trip.
         return std::to_string(items[0]->ItemID) + std::to_string(items[1]->ItemID) + items[1]->Path + "|" +
                std::to_string(folders.size()) + folders[0]->Path + std::to_string(folders[0]->FileCount) +
                (items[0]->Setting3 ? "s" : "");
       },
       "23/media/3|1/media/9s"},
      {"failed items",
       [&] {
         std::vector<std::unique_ptr<CDBItemToProcess>> items;
         const size_t count = Helper().GetFailedFiles(items);
         // "25" is not a number but two answers: 2 failed items, the second of them item 5. The
         // "?" keeps the code from reading a second entry that isn't there.
         return std::to_string(count) + (count > 1 ? std::to_string(items[1]->ItemID) : "?");
       },
       "25"},
      {"failed items cleared",
       [&] {
         // Six items less the two failed ones leaves four rows, so clearing must not touch items
         // that are waiting or being processed.
         Helper().ClearFailedFiles();
         std::vector<std::unique_ptr<CDBItemToProcess>> items;
         return std::to_string(Helper().GetFailedFiles(items)) + "/" +
                std::to_string(Number(Helper(), "SELECT COUNT(*) FROM ItemsToProcess"));
       },
       "0/4"},
      {"no folder change", [&] {
         std::vector<std::unique_ptr<CDBFolderToProcess>> changes;
         // Runs before any change is added, and shows that the items and the walked folder above
         // don't count as folder changes.
         Helper().GetFoldersToProcess(changes);
         return std::to_string(changes.size());
       },
       "0"},
      {"two changes of one folder, in order",
       [&] {
         Helper().AddFolderToProcess(7, "Seven", 1, 1);
         Helper().AddFolderToProcess(8, "Eight", 1, 1);
         // Folder 7 comes a second time with another type. The expected order 7, 8, 7 shows that
         // its changes are neither merged nor grouped together.
         Helper().AddFolderToProcess(7, "Seven", 1, 3);
         std::vector<std::unique_ptr<CDBFolderToProcess>> changes;
         Helper().GetFoldersToProcess(changes);
         std::string text;
         for (const auto& change : changes) text += std::to_string(change->FolderID) + change->Title + std::to_string(change->Type) + " ";
         return text;
       },
       "7Seven1 8Eight1 7Seven3 "},
      {"one delete removes both",
       [&] {
         // Deletes by folder ID and not by row, so both changes of folder 7 go and the one of
         // folder 8 remains.
         Helper().DeleteFolderToProcess(7);
         return std::to_string(Number(Helper(), "SELECT COUNT(*) FROM FoldersToProcess"));
       },
       "1"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.run(), c.expected) << c.name;
}

TEST_F(WorkQueueTest, TotalsLeaveOutTheRoot) {
  // Starting at -1, which no total can be, shows up a value that GetTotals leaves unwritten.
  int32_t videos = -1, photos = -1, music = -1, folders = -1;
  int64_t duration = -1, size = -1;
  const int64_t folder = AddFolder(1, "Media");
  // The checks below tie the types to the totals: 11 counts as video, 10 as music and 12 as photo.
  // Two songs against one of each other kind keep a mix-up with music from passing.
  AddFile(folder, 11, "film");
  AddFile(folder, 10, "song");
  AddFile(folder, 10, "tune");
  AddFile(folder, 12, "photo");
  Main().GetTotals(videos, photos, music, folders, duration, size);
  EXPECT_EQ(videos, 1);
  EXPECT_EQ(music, 2);
  EXPECT_EQ(photos, 1);
  // The expected number is taken from the table, so it holds however many folders the database
  // starts with; the one subtracted is the root.
  EXPECT_EQ(folders, Number(Main(), "SELECT COUNT(*) FROM Folders") - 1);
  EXPECT_EQ(duration, 3000000);
  EXPECT_EQ(size, 4000);
  // Only the root left: no folder counted.
  Exec(Main(), "DELETE FROM Folders WHERE ParentID<>-1");
  // folders still holds the count from the first call, which was at least 1, so the 0 below must
  // come from this call.
  Main().GetTotals(videos, photos, music, folders, duration, size);
  EXPECT_EQ(folders, 0);
}

}  // namespace
