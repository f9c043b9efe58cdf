// The Tools commands on the whole library, against real databases and the
// real worker threads: maintenance refused while work is queued, done, and
// reporting the step that failed; the play-count reset; the orphan check
// removing only the file gone from disk; the update of every disk folder.
#include <gtest/gtest.h>

#include <QTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "common/TimeUtils.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBItemFolder.h"
#include "core/scan/ThreadProcessCriteria.h"
#include "core/scan/ThreadProcessFiles.h"
#include "core/scan/ThreadWatchFolders.h"
#include "manager/ManagerDBEnv.h"
#include "manager/shell/CommandIds.h"
#include "manager/shell/CommandRegistry.h"
#include "manager/shell/LibraryCommands.h"
#include "manager/shell/Msg.h"
#include "support/TestEnv.h"

namespace {

using namespace vxm::prompt;

// A file no connection can open for writing while the object lives: mode
// 0444 and, for root (whom modes do not stop), the file system's immutable flag.
class CReadOnlyFile {
public:
  // Sets the protection, then tests it by trying to open the file for writing. The attempt decides
  // Effective(), because SetImmutable() gives no sign when the file system or the process's rights
  // do not allow the flag.
  explicit CReadOnlyFile(std::string path) : m_path(std::move(path)) {
    chmod(m_path.c_str(), 0444);
    if (geteuid() == 0) SetImmutable(true);
    const int fd = open(m_path.c_str(), O_RDWR);
    m_effective = fd < 0;
    if (fd >= 0) close(fd);
  }
  // The flag has to go first: while a file is immutable, even root cannot change its mode.
  ~CReadOnlyFile() {
    if (geteuid() == 0) SetImmutable(false);
    chmod(m_path.c_str(), 0644);
  }
  bool Effective() const { return m_effective; }

private:
  // Reads the flags and changes a single bit, so the file's other flags survive: 0x80000 becomes
  // 0x80010 when switched on and 0x80000 again when switched off. Opening read-only is enough for
  // the call and still works at mode 0444.
  void SetImmutable(bool on) {
    const int fd = open(m_path.c_str(), O_RDONLY);
    if (fd < 0) return;
    int flags = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    close(fd);
  }
  std::string m_path;
  bool m_effective = false;
};

class CLibraryCommandsTest : public CManagerDBEnv {
protected:
  // Adds a row whether or not the file exists on disk; the title is the name without its
  // extension, "one" for one.mp3. The check is an EXPECT because a fatal assertion cannot be used
  // in a function that returns a value.
  int64_t AddFile(const std::string& path, int playCount = 0) {
    CDBItemFile file;
    file.Type = 10;
    file.Path = path;
    file.Title = file.SortTitle = std::filesystem::path(path).stem().string();
    file.PlayCount = playCount;
    const int64_t id = Main().AddFile(file, 0);
    EXPECT_GT(id, 0) << path;
    return id;
  }
  // Serves as the mark of whether maintenance ran: the one empty row added beforehand is still
  // counted after a refusal or a failure, and gone after success.
  int64_t EmptyMetadataRows() { return Number(Main(), "SELECT COUNT(*) FROM Metadata WHERE Data=''"); }
  void AddEmptyMetadata() {
    CDBStatement st(Main().Handle(), "INSERT INTO Metadata (DataType, Data) VALUES (3, '')");
    ASSERT_EQ(st.Step(), SQLITE_DONE);
  }
  // Valid only after at least one prompt, since back() on an empty list is undefined. The
  // reference does not survive clearing Requests.
  const CPromptRequest& LastPrompt() { return Prompt.Requests.back(); }
};

// Three passes over the same library: refused because of a queued item, declined by the user, and
// finally carried out.
TEST_F(CLibraryCommandsTest, MaintenanceWaitsForQueuedWorkThenCleansUp) {
  AddEmptyMetadata();
  CDBStatement queued(Helper().Handle(),
                      "INSERT INTO ItemsToProcess (ItemID, ItemType, Path, Status) VALUES (1, 10, '/x.mp3', 0)");
  ASSERT_EQ(queued.Step(), SQLITE_DONE);
  CMainFrame& frame = Frame();
  // The first answer starts maintenance from the question, the second closes the notice that
  // follows, hence two requests.
  Prompt.Answers = {CLibraryCommands::kStartMaintenanceLink, kIdOk};
  frame.Commands().Execute(vxm::cmd::kMaintenance);
  ASSERT_EQ(Prompt.Requests.size(), 2u);
  EXPECT_EQ(Prompt.Requests[0].mainInstruction, CMsg(628).Text());
  EXPECT_EQ(LastPrompt().mainInstruction, CMsg(630).Text());
  EXPECT_EQ(LastPrompt().mainIcon, kIconWarning);
  EXPECT_EQ(EmptyMetadataRows(), 1);

  // Declined: nothing runs either.
  Helper().ClearUpdateIDs();
  // Removes the queued item, so that in the next pass only the Cancel answer can stop the work.
  ASSERT_EQ(CDBFuncs::SQLExecute(Helper().Handle(), "DELETE FROM ItemsToProcess"), SQLITE_DONE);
  Prompt.Requests.clear();
  Prompt.Answers = {kIdCancel};
  frame.Commands().Execute(vxm::cmd::kMaintenance);
  // One request: after Cancel there is no result notice.
  EXPECT_EQ(Prompt.Requests.size(), 1u);
  EXPECT_EQ(EmptyMetadataRows(), 1);

  // A failed file is done with: it holds nothing up.
  CDBStatement failed(Helper().Handle(),
                      "INSERT INTO ItemsToProcess (ItemID, ItemType, Path, Status) VALUES (2, 10, '/y.mp3', 6)");
  ASSERT_EQ(failed.Step(), SQLITE_DONE);
  Prompt.Requests.clear();
  Prompt.Answers = {CLibraryCommands::kStartMaintenanceLink, kIdOk};
  frame.Commands().Execute(vxm::cmd::kMaintenance);
  ASSERT_EQ(Prompt.Requests.size(), 2u);
  EXPECT_EQ(LastPrompt().mainInstruction, CMsg(632).Text());
  EXPECT_EQ(LastPrompt().mainIcon, kIconInformation);
  EXPECT_EQ(EmptyMetadataRows(), 0);
}

TEST_F(CLibraryCommandsTest, MaintenanceOnAReadOnlyLibraryNamesTheFailedStep) {
  AddEmptyMetadata();
  // The frame is made while the library can still be written; only the maintenance itself meets
  // the read-only file.
  CMainFrame& frame = Frame();
  {
    // The inner scope makes the file writable again before the checks and TearDown, also when the
    // test is skipped.
    CReadOnlyFile readOnly(DataFolder() + CDB::kFileName);
    if (!readOnly.Effective()) GTEST_SKIP() << "the file system cannot make the file read-only";
    Prompt.Answers = {CLibraryCommands::kStartMaintenanceLink, kIdOk};
    frame.Commands().Execute(vxm::cmd::kMaintenance);
  }
  ASSERT_EQ(Prompt.Requests.size(), 2u);
  EXPECT_EQ(LastPrompt().mainIcon, kIconError);
  EXPECT_EQ(LastPrompt().mainInstruction, CMsg(45010).Text());
  // The helper database's steps ran; the first write to the library failed.
  EXPECT_EQ(LastPrompt().content, FormatMsg(45011, {CMsg(45017)}));
  EXPECT_EQ(EmptyMetadataRows(), 1);
}

TEST_F(CLibraryCommandsTest, ResetAllPlayCountsOnlyOnYes) {
  const int64_t id = AddFile(Root() + "played.mp3", 5);
  CMainFrame& frame = Frame();
  // Yes has to come last: the count of 5 must survive both refusals before it is reset to 0.
  const struct {
    int answer;
    int64_t count;
  } cases[] = {{kIdNo, 5}, {kIdCancel, 5}, {kIdYes, 0}};
  for (const auto& c : cases) {
    Prompt.Answers = {c.answer};
    frame.Commands().Execute(vxm::cmd::kResetAllPlayCounts);
    EXPECT_EQ(LastPrompt().mainIcon, kIconShield);
    EXPECT_EQ(Number(Main(), "SELECT PlayCount FROM Files WHERE ID=" + std::to_string(id)), c.count) << c.answer;
  }
}

TEST_F(CLibraryCommandsTest, OrphanCheckRemovesOnlyTheFileGoneFromDisk) {
  std::vector<int64_t> ids;
  for (const char* name : {"one.mp3", "two.mp3", "three.mp3"}) {
    ASSERT_TRUE(vxmtest::WriteFile(Root() + name, "not really sound"));
    ids.push_back(AddFile(Root() + name));
  }
  // The file goes, its library row stays; that is the orphan to be found.
  std::filesystem::remove(Root() + "two.mp3");
  CMainFrame& frame = Frame();
  // Without a file queue nothing happens.
  EXPECT_EQ(frame.LibraryCommands().OnRemoveOrphans(), 0);

  CThreadProcessFiles files(false, nullptr, nullptr);
  // This worker is never started, so what was queued on it is still pending and can be counted
  // below.
  CThreadProcessCriteria criteria(false);
  frame.SetWorkers({&files, nullptr, &criteria, nullptr, nullptr});
  ASSERT_EQ(files.Start(), 0);
  frame.Commands().Execute(vxm::cmd::kRemoveOrphans);
  EXPECT_TRUE(Prompt.Requests.empty());
  EXPECT_EQ(criteria.TakePending().size(), 3u);
  // The removal happens on the file thread, so the test polls for up to 2000 times 10 ms, about 20
  // seconds, and stops as soon as two rows are left.
  for (int i = 0; i < 2000 && Number(Main(), "SELECT COUNT(*) FROM Files") > 2; ++i) QTest::qWait(10);
  const std::string kept = "SELECT COUNT(*) FROM Files WHERE ID IN (" + std::to_string(ids[0]) + "," +
                           std::to_string(ids[2]) + ")";
  EXPECT_EQ(Number(Main(), "SELECT COUNT(*) FROM Files"), 2);
  // The total alone would also be 2 if the wrong row had been removed; this checks that the first
  // and third files are the ones kept.
  EXPECT_EQ(Number(Main(), kept), 2);
}

TEST_F(CLibraryCommandsTest, UpdateAllDiskFoldersStartsAPassAtOnce) {
  std::filesystem::create_directories(Root() + "media");
  CDBItemFolder folder;
  folder.Type = 32;
  folder.Subtype = 4;
  folder.ParentID = Main().GetFolderIDBySubtype(3);
  folder.Title = folder.SortTitle = "media";
  folder.Path = Root() + "media";
  folder.FileExtensions = ".mp3;";
  folder.UpdateType = 3;  // daily, last walked just now: not due
  folder.UpdateFrequency = 1;
  folder.UpdateLast = vxm::OleNow();
  ASSERT_GT(Main().AddFolder(folder), 0);
  CThreadProcessFiles files(false, nullptr, nullptr);
  CThreadProcessCriteria criteria(false);
  SWatchTimings timings;
  timings.firstLiveMs = 0;
  CThreadWatchFolders watcher(false, {&files, nullptr, &criteria, nullptr}, timings);
  CMainFrame& frame = Frame();
  frame.SetWorkers({&files, nullptr, &criteria, nullptr, &watcher});
  ASSERT_EQ(watcher.Start(), 0);
  // Waits up to about 10 seconds for the watcher's first look at live folders, so that the command
  // reaches a thread already past its start.
  for (int i = 0; i < 1000 && LogCount("live folders to process") == 0; ++i) QTest::qWait(10);
  // The daily folder was not picked up by itself, so the pass counted below comes from the
  // command.
  ASSERT_EQ(LogCount("Found 1 folders to process"), 0);  // it sleeps in its 60-second wait
  frame.Commands().Execute(vxm::cmd::kUpdateAllDiskFolders);
  // These 10 seconds are well short of the watcher's 60-second wait, so a pass seen here was woken
  // by the command and not by the timer.
  for (int i = 0; i < 1000 && LogCount("Found 1 folders to process") == 0; ++i) QTest::qWait(10);
  EXPECT_EQ(LogCount("Found 1 folders to process"), 1);
  // Ends the thread while the file and criteria queues it was given still exist.
  watcher.Stop();
}

}  // namespace
