// Folder watching: which folders are due, and live folders that walk again
// after a burst of changes and stop being watched when their row goes.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/library/DBItemFolder.h"
#include "core/scan/ThreadWatchFolders.h"
#include "platform/InotifyWatcher.h"
#include "scan/WalkFixture.h"

namespace fs = std::filesystem;

namespace {

// The tests write schedules straight into Folders rows, then either ask the database which rows
// are due or let CThreadWatchFolders act on them. What the threads did is read back from the log,
// so ClearLog separates one stage from the next.
class FolderWatchTest : public CWalkFixture {
protected:
  // The running number keeps titles apart. std::to_string writes updateLast with six decimals,
  // steps of about 0.09 seconds: 30 minutes before 46000.5 becomes 46000.479167, a touch under 30
  // minutes ago, and DueRules still expects that row to be due.
  int64_t AddScheduled(int32_t type, int32_t subtype, int updateType, int frequency, double updateLast,
                       const std::string& path = "/x") {
    const int64_t id = AddFolder(type, 1, "f" + std::to_string(++m_count), subtype, 0, path);
    Exec("UPDATE Folders SET UpdateType=" + std::to_string(updateType) + ", UpdateFrequency=" +
         std::to_string(frequency) + ", UpdateLast=" + std::to_string(updateLast) + " WHERE ID=" + std::to_string(id));
    return id;
  }
  // Keeps the order in which GetFoldersToUpdate returns the rows, which DueRules compares too.
  std::vector<int64_t> Due(bool live, double now) {
    CDB::FolderList folders;
    m_db->GetFoldersToUpdate(folders, live, false, now);
    std::vector<int64_t> ids;
    for (const auto& folder : folders) ids.push_back(folder->ID);
    return ids;
  }
  int m_count = 0;
};

TEST_F(FolderWatchTest, DueRules) {
  // Times are in days, so a minute is 1/1440.
  const double now = 46000.5, minute = 1.0 / 1440;
  struct SCase {
    int32_t type, subtype;
    int updateType, frequency;
    double minutesAgo;
    bool due;
  };
  // UpdateType 1 counts minutes: at frequency 30, 30 minutes is due and 29.9 is not. For types 2
  // and 3 at frequency 1, 90 and 1440 minutes are too early while 120 and 2880 are due. Types 0
  // and 4 stay out of this list even after 1e6 minutes, and so does subtype 5 despite its
  // schedule.
  const SCase cases[] = {
      {32, 4, 2, 1, 90, false}, {32, 4, 2, 1, 120, true},  {32, 4, 1, 30, 30, true},   {32, 4, 1, 30, 29.9, false},
      {32, 4, 3, 1, 1440, false}, {32, 4, 3, 1, 2880, true}, {32, 4, 0, 0, 1e6, false}, {32, 5, 1, 1, 1e6, false},
      {33, 15, 1, 1, 5, true},  {33, 15, 0, 0, 1e6, false}, {32, 4, 4, -1, 1e6, false},
  };
  std::vector<int64_t> expected;
  for (const SCase& c : cases) {
    const int64_t id = AddScheduled(c.type, c.subtype, c.updateType, c.frequency, now - c.minutesAgo * minute);
    if (c.due) expected.push_back(id);
  }
  EXPECT_EQ(Due(false, now), expected);
  const int64_t live = AddScheduled(32, 4, 4, -1, 0);
  // Must not be listed as live: being added last, it would raise the size to 3.
  AddScheduled(33, 15, 4, -1, 0);
  const std::vector<int64_t> lives = Due(true, now);
  EXPECT_EQ(lives.size(), 2u);  // the live disk folder of the table and this one
  EXPECT_EQ(lives.back(), live);
}

TEST_F(FolderWatchTest, LiveFolderWalksOnceAfterABurstAndStopsWhenRemoved) {
  const std::string dir = Root() + "live";
  fs::create_directories(dir + "/sub");
  const int64_t id = AddScheduled(32, 4, 4, -1, 0, dir);
  Exec("UPDATE Folders SET FileExtensions='.mp3;' WHERE ID=" + std::to_string(id));
  SWatchTimings timings;
  // No delay before the first live pass, and short periods so that every wait below has ample
  // room.
  timings.firstLiveMs = 0;
  timings.periodMs = 100;
  timings.settleMinMs = 300;
  timings.settleSpanMs = 300;
  CThreadWatchFolders watcher(true, Targets(), timings);
  ASSERT_EQ(watcher.Start(), 0);
  // The burst may start only once the first walk has ended and the watch is set; otherwise its
  // changes could be missed or picked up by that first walk.
  ASSERT_TRUE(WaitUntil([&] { return CountLogged("After add") >= 1 && CountLogged("Watching: ") >= 1; }, 10));
  // The log line alone does not prove that the walk has left the running state.
  ASSERT_TRUE(WaitUntil([&] { return !m_files->IsAddFolderRunning(id); }, 10));
  ClearLog();

  const auto start = std::chrono::steady_clock::now();
  fs::create_directories(dir + "/sub/new");
  // The row names only .mp3, so it is the changes themselves that must cause the walk, not a
  // matching file.
  for (int i = 0; i < 100; ++i) vxmtest::WriteFile(dir + "/sub/new/f" + std::to_string(i) + ".txt", "x");
  ASSERT_TRUE(WaitUntil([&] { return CountLogged("Before add") >= 1; }, 10));
  // The clock started before the burst, so the five seconds include writing the 100 files.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // Quiet again: no walk running and none started for a while.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_TRUE(WaitUntil([&] { return !m_files->IsAddFolderRunning(id); }, 10));
  EXPECT_GE(CountLogged("Before add"), 1);
  // One folder and 100 files must not mean a walk each; a second walk is tolerated, as some
  // changes may land after the first has begun.
  EXPECT_LE(CountLogged("Before add"), 2);

  // Nothing tells the watcher about the deletion; it has to notice the missing row by itself.
  Exec("DELETE FROM Folders WHERE ID=" + std::to_string(id));
  ASSERT_TRUE(WaitUntil([&] { return watcher.LiveCount() == 0; }, 5));
  ASSERT_TRUE(WaitUntil([&] { return CountLogged("Live folder update thread signalled to quit") >= 1; }, 5));
  watcher.Stop();
}

// A failed row (Status 6) stays until the manager clears it: it keeps no
// folder from being watched or walked and no file from its dynamic folders.
TEST_F(FolderWatchTest, FailedRowsHoldNothingBack) {
  const std::string dir = Root() + "watched";
  fs::create_directories(dir);
  const int64_t live = AddScheduled(32, 4, 4, -1, 0, dir);
  const int64_t periodic = AddScheduled(32, 4, 1, 1, 0, dir);  // long due
  AddFolder(31, 1, "Music only", 7);
  // The temporary unique_ptr lives until the full expression ends, so the dereferenced rule stays
  // valid throughout AddCriteria.
  EXPECT_GT(m_db->AddCriteria(*[] {
              auto rule = std::make_unique<CDBCriteria>();
              rule->Type = 1, rule->Operand = 1, rule->NumericValue = 10, rule->Value = "10";
              return rule;
            }(), Int("SELECT ID FROM Folders WHERE Title='Music only'"), 0, false),
            0);
  const int64_t song = AddFile(10, "song");
  struct SCase {
    int status;
    bool busy;
  };
  // Status 6 comes last because only that round starts walks: the two busy rounds leave the
  // periodic folder due for it.
  for (const SCase& c : {SCase{0, true}, SCase{2, true}, SCase{6, false}}) {
    SCOPED_TRACE(c.status);
    // Each round holds exactly one row, so the outcome depends on its status alone.
    ASSERT_EQ(CDBFuncs::SQLExecute(m_helper->Handle(), "DELETE FROM ItemsToProcess"), SQLITE_DONE);
    ASSERT_EQ(CDBFuncs::SQLExecute(m_helper->Handle(), ("INSERT INTO ItemsToProcess (ItemID,ItemType,Status) "
                                                        "VALUES(77,10," + std::to_string(c.status) + ")").c_str()),
              SQLITE_DONE);
    ClearLog();
    // The watcher is never started; its passes are called directly on the test thread, so their
    // results can be checked without waiting.
    CThreadWatchFolders watcher(true, Targets(), SWatchTimings());
    watcher.ProcessFoldersLive();
    EXPECT_EQ(watcher.LiveCount(), c.busy ? 0u : 1u);
    watcher.ProcessFolders();
    EXPECT_EQ(Logged("Found 1 folders to process"), !c.busy);
    m_criteria->AddItem(song);
    m_criteria->FlushItems();
    EXPECT_EQ(m_criteria->ProcessFiles(), !c.busy);
    watcher.Stop();
    // Walks can outlast the watcher, so both must end before the next round or the fixture's
    // teardown.
    ASSERT_TRUE(
        WaitUntil([&] { return !m_files->IsAddFolderRunning(live) && !m_files->IsAddFolderRunning(periodic); }));
  }
}

TEST_F(FolderWatchTest, InotifyFollowsNewFoldersAndDropsRemovedRoots) {
  const std::string dir = Root() + "w";
  fs::create_directories(dir);
  CInotifyWatcher inotify;
  ASSERT_TRUE(inotify.IsOpen());
  CEvent changed(false, false);
  CInotifyWatcher::EStatus status;
  // A valid id is above 0; 0 reports failure, as the missing folder at the end shows.
  const int id = inotify.Subscribe(dir, &changed, status);
  ASSERT_GT(id, 0);
  EXPECT_EQ(status, CInotifyWatcher::EStatus::kWatching);
  fs::create_directories(dir + "/a");
  ASSERT_TRUE(changed.Wait(std::chrono::seconds(5)));
  // An inotify watch covers a single directory, so the new folder needs its own. Writing into it
  // before the count reaches 2 could go unseen.
  ASSERT_TRUE(WaitUntil([&] { return inotify.WatchCount() == 2; }, 5));
  // Uses up signals left from creating the folder until 50 ms pass without one, so the next signal
  // must come from x.mp3.
  while (changed.Wait(std::chrono::milliseconds(50))) {
  }
  vxmtest::WriteFile(dir + "/a/x.mp3", "x");
  EXPECT_TRUE(changed.Wait(std::chrono::seconds(5)));
  fs::remove_all(dir);
  // Removing the directory ends the subscription before Unsubscribe is called, which must then
  // cope with an id no longer watched.
  EXPECT_TRUE(WaitUntil([&] { return !inotify.IsWatching(id); }, 5));
  inotify.Unsubscribe(id);
  EXPECT_EQ(inotify.WatchCount(), 0u);
  EXPECT_EQ(inotify.Subscribe(Root() + "missing", &changed, status), 0);
  EXPECT_EQ(status, CInotifyWatcher::EStatus::kFailed);
}

}  // namespace

// A live folder never walked (a new library) is walked at once; once walked,
// the first live pass of a later start waits as long as ever.
TEST_F(FolderWatchTest, NewLibraryIsWalkedAtOnceAWalkedOneWaits) {
  const std::string dir = Root() + "new";
  fs::create_directories(dir);
  const int64_t id = AddScheduled(32, 4, 4, -1, 0, dir);
  SWatchTimings timings;
  timings.firstLiveMs = 3000;
  // The order matters: the first round's walk sets the UpdateLast that makes the folder count as
  // walked in the second.
  for (const bool walked : {false, true}) {
    ClearLog();
    if (walked) {
      ASSERT_GT(Int("SELECT UpdateLast FROM Folders WHERE ID=" + std::to_string(id)), 0);
    }
    const auto start = std::chrono::steady_clock::now();
    CThreadWatchFolders watcher(true, Targets(), timings);
    ASSERT_EQ(watcher.Start(), 0);
    ASSERT_TRUE(WaitUntil([&] { return CountLogged("Watching: ") >= 1; }, 10));
    const auto waited = std::chrono::steady_clock::now() - start;
    if (walked) {
      EXPECT_GE(waited, std::chrono::milliseconds(timings.firstLiveMs));
    } else {
      EXPECT_LT(waited, std::chrono::milliseconds(timings.firstLiveMs));
    }
    // Without this wait the second round could start before the walk has recorded its time.
    ASSERT_TRUE(WaitUntil([&] { return !m_files->IsAddFolderRunning(id); }, 10));
    watcher.Stop();
  }
}
