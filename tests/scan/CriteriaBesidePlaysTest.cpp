// The criteria thread filing a library while the streaming-status thread
// counts the plays of pictures as they are served: each holds one file's
// write lock at a time or takes them in the one order, so neither waits for
// the other for good; every file is filed and every play counted.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "common/StringUtils.h"
#include "core/db/DBHelper.h"
#include "core/db/DBWriteTransaction.h"
#include "core/devices/ThreadStreamingStatus.h"
#include "core/library/CriteriaCodes.h"
#include "core/library/DBCriteria.h"
#include "core/scan/ThreadProcessCriteria.h"
#include "library/LibraryFixture.h"

namespace {

using Clock = std::chrono::steady_clock;

// Files 300 songs into artist folders on the test's own thread while a second thread inserts
// Streaming rows and has their plays counted on the same files. The songs are committed and queued
// before either side starts. The filing loop ends when ProcessFiles finds nothing more to do, then
// sets a flag that lets the other thread finish. Results are read only after the join, so both
// sides' writes are complete by then.
constexpr int kFiles = 300;
// Song i gets artist i % 20, so each artist has 15 of the 300 songs and 20 subfolders are
// expected.
constexpr int kArtists = 20;

class CriteriaBesidePlaysTest : public CLibraryFixture {
protected:
  void SetUp() override {
    CLibraryFixture::SetUp();
    // A wait that cannot end shows as failed statements within seconds.
    CDBRetryFigures figures = ShortFigures();
    // With two seconds per wait and two tries, a blocked statement gives up well inside the 20
    // seconds allowed below, and the log check then catches it.
    figures.busyTimeoutMs = 2000;
    figures.maxTries = 2;
    CDBFuncs::SetRetryFigures(figures);
    ASSERT_TRUE(CDBHelper::GetDB(true)->IsOpen());
  }
};

TEST_F(CriteriaBesidePlaysTest, FilingAndCountingPlaysBothFinish) {
  const int64_t artists = AddFolder(31, 1, "Artist", 7);
  CDBCriteria byArtist;
  byArtist.Type = vxm::kCriteriaArtist;
  byArtist.Operand = 3;
  byArtist.Folders = true;
  byArtist.RelationSibling = byArtist.RelationChild = 1;
  ASSERT_GT(m_db->AddCriteria(byArtist, artists, 0, false), 0);
  const int64_t photos = AddFolder(32, 1, "Photos", 4);
  std::vector<int64_t> files;
  {
    CDBWriteTransaction fill(m_db->Handle(), "fill");
    for (int i = 0; i < kFiles; ++i) {
      files.push_back(AddFile(10, "song " + std::to_string(i)));
      AddMetadata(files.back(), 4, "Artist " + std::to_string(i % kArtists));
      // This link lies outside the artist tree, which is why the final link count looks only at
      // folders below `artists`.
      Link(files.back(), photos);
    }
    // Starts each count at a known zero, so the sum at the end holds this run's plays alone. In
    // SQL, adding to NULL would stay NULL.
    Exec("UPDATE Files SET PlayCount=0");
    ASSERT_TRUE(fill.Commit());
  }
  CThreadProcessCriteria criteria(true, [](int) {});
  for (int64_t file : files) criteria.AddItem(file);
  criteria.FlushItems();

  std::atomic<bool> filed{false};
  std::atomic<int> served{0}, passes{0};
  std::thread plays([&] {
    CDBHelper* helper = CDBHelper::GetDB(true);
    CThreadStreamingStatus status(true, {});
    // Runs on until filing is done, but for at least three passes even if filing ends first; 2000
    // is the upper bound.
    for (int i = 0; i < 2000 && (!filed || passes < 3); ++i) {
      // 7 and 300 share no factor, so 300 passes reach 300 different files: 0, 7, up to 294 at i =
      // 42, then 301 % 300 = 1.
      const int64_t file = files[(i * 7) % kFiles];
      // Only inserts that succeeded are added to `served`, which the sum of PlayCount must equal.
      if (CDBFuncs::SQLExecute(helper->Handle(),
                               vxm::Format("INSERT INTO Streaming (FileID, DeviceID, FileType, Origin, Processing, "
                                           "Visible, PlayCountSet, StatusSeconds) VALUES(%lld, 7, 12, 1, 0, 1, 0, 5)",
                                           static_cast<long long>(file))
                                   .c_str()) == SQLITE_DONE)
        ++served;
      status.ProcessStreamings();
      ++passes;
    }
  });
  const auto start = Clock::now();
  // The bound keeps the test from looping forever if the queue never empties.
  for (int i = 0; i < 1000 && criteria.ProcessFiles(); ++i) {
  }
  filed = true;
  plays.join();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
  EXPECT_FALSE(Logged("Error processing SQL"));
  EXPECT_EQ(CDBHelper::GetDB(true)->GetCriteriaToProcessCount(), 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Folders WHERE ParentID=" + std::to_string(artists)), kArtists);
  // DISTINCT counts a file once even if it had several links, so 300 means that no file was left
  // out.
  EXPECT_EQ(Int("SELECT COUNT(DISTINCT FileID) FROM FilesToFolders WHERE FolderID IN (SELECT ID FROM Folders WHERE "
                "ParentID=" + std::to_string(artists) + ")"),
            kFiles);
  EXPECT_GE(passes, 3);
  EXPECT_EQ(Int("SELECT SUM(PlayCount) FROM Files"), served.load());
}

}  // namespace
