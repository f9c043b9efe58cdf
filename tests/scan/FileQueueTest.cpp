// The file queue and per-file processing in one process.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "core/db/DBBusyWait.h"
#include "core/db/DBItemToProcess.h"
#include "core/library/DBItemFile.h"
#include "kit/LogManager.h"
#include "scan/FileQueueEnv.h"
#include "support/MountNamespace.h"
#include "support/WriteLock.h"

namespace {

class FileQueue : public CFileQueueEnv {
protected:
  int64_t Status(int64_t id) { return Query("SELECT Status FROM ItemsToProcess WHERE ItemID=" + std::to_string(id)); }
  int64_t Thumbnail(int64_t id) { return QueryMain("SELECT ThumbnailID FROM Files WHERE ID=" + std::to_string(id)); }
  // Queues the library file `id` again for re-reading.
  void Requeue(CThreadProcessFiles& files, int64_t id, const std::string& path, int type,
               const CDBUpdateFolderSettings& settings) {
    files.AddItem(id, path, type, 0, 0, true, settings);
  }
};

}  // namespace

TEST_F(FileQueue, WaitsForWalksAndPassesVideosAtTheirLimit) {
  CDBProcessingFolder walk;
  walk.FolderID = 5;
  walk.CurrentCount = 1;
  Helper().AddItemToProcessed(walk);
  // Videos the other program is processing, as many as may run at once.
  for (int i = 0; i < CThreadProcessFiles::kMaxVideos; ++i) {
    CDBItemToProcess video;
    video.ItemID = 990 + i;
    video.ItemType = 11;
    Helper().AddItemToProcessed(video);
  }
  ASSERT_EQ(sqlite3_exec(Helper().Handle(), "UPDATE ItemsToProcess SET Status=2, FileOrigin=2 WHERE ItemID>=990",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  const std::string clip = vxmtest::MakeVideo(m_media, "clip.avi", 2);
  ASSERT_FALSE(clip.empty());
  CThreadProcessFiles files(true, nullptr, nullptr);
  ASSERT_EQ(files.Start(), 0);
  const int64_t video = Add(clip, files);
  const int64_t picture = Add(Jpeg("a.jpg"), files);
  ASSERT_TRUE(WaitUntil([&] { return Status(video) == 0 && Status(picture) == 0; }, 5000));
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(Status(picture), 0) << "a walk lets nothing start";
  Helper().DeleteProcessedFolder(5);
  ASSERT_TRUE(WaitUntil([&] { return Status(picture) == -1; }, 20000)) << "the picture passes the videos";
  EXPECT_GT(Thumbnail(picture), 0);
  EXPECT_EQ(Status(video), 0) << "videos at their limit";
  Helper().DeleteProcessedFile(990);  // one video fewer: the waiting one starts
  ASSERT_TRUE(WaitUntil([&] { return Status(video) == -1; }, 20000));
  EXPECT_GT(Thumbnail(video), 0);
}

// A video queued after a picture is claimed first: videos take longest, so
// the library is complete sooner when they start early.
TEST_F(FileQueue, AWaitingVideoIsClaimedFirst) {
  auto log = std::make_shared<CLogCaptureHandler>();
  CLogManager::Instance().AddHandler(log);
  CLogManager::VXMM().SetLevel(LOG_ALL);
  CDBProcessingFolder walk;
  walk.FolderID = 5;
  walk.CurrentCount = 1;
  Helper().AddItemToProcessed(walk);
  const std::string clip = vxmtest::MakeVideo(m_media, "clip.avi", 2);
  ASSERT_FALSE(clip.empty());
  CThreadProcessFiles files(true, nullptr, nullptr);
  ASSERT_EQ(files.Start(), 0);
  const int64_t picture = Add(Jpeg("a.jpg"), files);
  const int64_t video = Add(clip, files);
  const int64_t later = Add(Jpeg("b.jpg"), files);
  ASSERT_TRUE(WaitUntil([&] { return Status(video) == 0 && Status(picture) == 0 && Status(later) == 0; }, 5000));
  Helper().DeleteProcessedFolder(5);
  ASSERT_TRUE(WaitUntil([&] { return Status(video) == -1 && Status(picture) == -1 && Status(later) == -1; }, 20000));
  std::vector<int64_t> claims;
  for (const CLogRecord& record : log->Records()) {
    long long id = 0;
    if (std::sscanf(record.message.c_str(), "Next file to process: %lld,", &id) == 1) claims.push_back(id);
  }
  CLogManager::Instance().RemoveHandler(log);
  EXPECT_EQ(claims, (std::vector<int64_t>{video, picture, later}));
}

TEST_F(FileQueue, RowsLeftByAnEarlierRunAreTakenUpAtStart) {
  int64_t id = 0;
  {
    CThreadProcessFiles earlier(true, nullptr, nullptr);  // never started: its rows are written when it goes
    id = Add(Jpeg("left.jpg"), earlier);
  }
  ASSERT_EQ(Status(id), 0);
  CThreadProcessFiles files(true, nullptr, nullptr);
  ASSERT_EQ(files.Start(), 0);
  ASSERT_TRUE(QueueSettled(files, 20000));
  EXPECT_GT(Thumbnail(id), 0);
  EXPECT_TRUE(Logged("Finished processing file: " + m_media + "left.jpg"));
}

TEST_F(FileQueue, MissingFileFailsOrLeavesTheLibrary) {
  CDBUpdateFolderSettings keep = DefaultSettings(), remove = DefaultSettings();
  keep.Setting2 = false;
  CThreadProcessFiles files(true, nullptr, nullptr);
  const int64_t kept = Add(Jpeg("kept.jpg"), files, keep);
  const int64_t removed = Add(Jpeg("removed.jpg"), files, remove);
  std::filesystem::remove(m_media + "kept.jpg");
  std::filesystem::remove(m_media + "removed.jpg");
  ASSERT_EQ(files.Start(), 0);
  ASSERT_TRUE(QueueSettled(files, 20000));
  EXPECT_EQ(Status(kept), 6);
  EXPECT_EQ(Status(removed), -1);
  EXPECT_EQ(QueryMain("SELECT COUNT(*) FROM Files WHERE ID=" + std::to_string(kept)), 1);
  EXPECT_EQ(QueryMain("SELECT COUNT(*) FROM Files WHERE ID=" + std::to_string(removed)), 0);
  EXPECT_TRUE(Logged("File not found on disk: " + std::to_string(kept), LOG_SEVERE));
}

TEST_F(FileQueue, OptionsDecideThumbnailsAndTitles) {
  CDBUpdateFolderSettings noThumbnails = DefaultSettings(), fileTitle = DefaultSettings(),
                          noFrames = DefaultSettings();
  noThumbnails.Setting7 = false;
  fileTitle.Setting9 |= FOLDER_NO_METADATA_TITLE;
  noFrames.Setting9 |= FOLDER_NO_FRAME_THUMBNAILS;
  CThreadProcessFiles files(true, nullptr, nullptr);
  const int64_t bare = Add(CoveredMp3("bare.mp3"), files, noThumbnails);
  const int64_t holiday = Add(CoveredMp3("Holiday.mp3"), files, fileTitle);
  const int64_t picture = Add(Jpeg("picture.jpg"), files, noThumbnails);
  const int64_t framed = Add(Jpeg("framed.jpg"), files, noFrames);
  std::unique_ptr<CDBItemFile> kept;
  ASSERT_TRUE(m_db->GetItemFile(holiday, kept));  // read once before the workers write
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->ThumbnailID, 0);
  ASSERT_EQ(files.Start(), 0);
  ASSERT_TRUE(QueueSettled(files, 20000));
  EXPECT_EQ(Thumbnail(bare), 0);
  EXPECT_GT(Thumbnail(holiday), 0);
  EXPECT_EQ(QueryMain("SELECT Origin FROM Thumbnails WHERE ID=" + std::to_string(Thumbnail(holiday))), 1);
  EXPECT_GT(Thumbnail(picture), 0) << "a new picture always gets one";
  EXPECT_EQ(Thumbnail(framed), 0);
  EXPECT_EQ(QueryMain("SELECT Title='Holiday' AND SortTitle='Holiday' FROM Files WHERE ID=" + std::to_string(holiday)),
            1);
  // The test thread's kept connection sees the workers' commits as well.
  kept.reset();
  ASSERT_TRUE(m_db->GetItemFile(holiday, kept));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->Title, "Holiday");
  EXPECT_EQ(kept->ThumbnailID, Thumbnail(holiday));  // written by a worker
  EXPECT_TRUE(sqlite3_get_autocommit(m_db->Handle()));
  // The song read without its cover asks for online artwork.
  EXPECT_EQ(Query("SELECT FileID FROM OnlineQueue"), bare);
}

// A re-read with the reload option replaces the thumbnail only once the new one exists.
TEST_F(FileQueue, ReloadedThumbnailReplacesTheOldOneOnlyWhenMade) {
  CDBUpdateFolderSettings reload = DefaultSettings();
  reload.Setting4 = true;
  const std::string path = Jpeg("photo.jpg");
  CThreadProcessFiles files(true, nullptr, nullptr);
  ASSERT_EQ(files.Start(), 0);
  const int64_t id = Add(path, files);
  ASSERT_TRUE(QueueSettled(files, 20000));
  const int64_t first = Thumbnail(id);
  ASSERT_GT(first, 0);
  Requeue(files, id, path, 12, reload);
  ASSERT_TRUE(QueueSettled(files, 20000));
  const int64_t second = Thumbnail(id);
  EXPECT_GT(second, 0);
  EXPECT_NE(second, first);
  EXPECT_EQ(QueryMain("SELECT COUNT(*) FROM Thumbnails WHERE ID=" + std::to_string(first)), 0);
  ASSERT_TRUE(vxmtest::WriteFile(path, "not a picture"));
  Requeue(files, id, path, 12, reload);
  ASSERT_TRUE(QueueSettled(files, 20000));
  EXPECT_EQ(Thumbnail(id), second);
  EXPECT_EQ(QueryMain("SELECT COUNT(*) FROM Thumbnails WHERE ID=" + std::to_string(second)), 1);
}

// A video waiting for its turn at its frame thumbnail (four others decode
// theirs) leaves at the stop: the stop does not wait for the others, and the
// row waits for the next start.
TEST_F(FileQueue, AVideoWaitingForItsTurnLeavesAtTheStop) {
  const std::string clip = vxmtest::MakeVideo(m_media, "clip.avi", 2);
  ASSERT_FALSE(clip.empty());
  CThreadProcessFiles files(true, nullptr, nullptr, std::chrono::seconds(30));
  std::vector<CVideoTurns::CTurn> decoding;  // given back before the queue goes
  for (int i = 0; i < CVideoTurns::kAnySize; ++i) decoding.push_back(files.VideoTurns().TryTake(0));
  ASSERT_FALSE(files.VideoTurns().TryTake(0));
  const int64_t video = Add(clip, files);
  ASSERT_EQ(files.Start(), 0);
  ASSERT_TRUE(WaitUntil([&] { return Logged("Starting to process file: " + clip); }, 20000));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // on to its turn
  auto stop = std::async(std::launch::async, [&files] { return files.StopAll(); });
  const bool ended = stop.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  decoding.clear();  // a waiter that missed the stop gets its turn now
  EXPECT_TRUE(ended) << "the waiting video held the stop up";
  EXPECT_TRUE(stop.get());
  EXPECT_EQ(Status(video), 0);
  EXPECT_EQ(Thumbnail(video), 0);
}

// A processing thread blocked in the kernel (its file is on a share whose
// server stopped answering) holds a stop up only for the stop wait: the stop
// then leaves it behind, and the queue, kept by its owner, sees it leave once
// the share answers (here: fails); the file stays in the library.
TEST_F(FileQueue, StopLeavesAProcessingThreadBlockedInTheKernelBehind) {
  std::filesystem::create_directories(m_media + "share");
  CThreadProcessFiles files(true, nullptr, nullptr, std::chrono::milliseconds(500));
  const int64_t id = Add(Jpeg("share/photo.jpg"), files);
  const std::string refused = vxmtest::WithFuseStandIn(m_media + "share", vxmtest::kHungFuse, [&](auto& hung) {
    ASSERT_EQ(files.Start(), 0);
    ASSERT_TRUE(WaitUntil([] { return vxmtest::WaitsOnFuse(getpid()); }, 20000));
    const auto start = std::chrono::steady_clock::now();
    auto stop = std::async(std::launch::async, [&files] { return files.StopAll(); });
    const bool ended = stop.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    const auto took = std::chrono::steady_clock::now() - start;
    if (!ended) hung.Release();  // a stop that waits for it ends only now
    EXPECT_TRUE(ended) << "the blocked thread held the stop up";
    EXPECT_FALSE(stop.get());
    EXPECT_GE(took, std::chrono::milliseconds(400));
    EXPECT_TRUE(Logged("1 file processing threads did not end within 500 ms"));
    EXPECT_FALSE(files.StopAll());  // no second wait
    hung.Release();
    EXPECT_TRUE(WaitUntil([&files] { return files.StopAll(); }, 20000));
  });
  if (!refused.empty()) GTEST_SKIP() << refused;
  EXPECT_EQ(Status(id), 6);
  EXPECT_EQ(QueryMain("SELECT COUNT(*) FROM Files WHERE ID=" + std::to_string(id)), 1);
}

TEST_F(FileQueue, IdleQueueWaitsOnItsEventAndStopsPromptly) {
  CThreadProcessFiles files(true, nullptr, nullptr);
  ASSERT_EQ(files.Start(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(CountLogged("Next file to process"), 0);
  const auto start = std::chrono::steady_clock::now();
  files.SignalStop();
  EXPECT_EQ(files.Wait(5000), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

// A queue write that fails (here another writer holds the helper file, as a
// full disk fails it) keeps the files and writes them once it can.
TEST_F(FileQueue, FilesAFailedQueueWriteHeldAreWrittenLater) {
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open_v2(HelperPath().c_str(), &writer, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  CDBRetryFigures quick;  // the queue's writes give up at once meanwhile
  quick.maxTries = quick.slowTries = quick.lockedTries = quick.severeTries = 3;
  quick.busyTimeoutMs = 0;
  CDBFuncs::SetRetryFigures(quick);
  CThreadProcessFiles files(true, nullptr, nullptr);
  ASSERT_EQ(files.Start(), 0);
  const int64_t id = Add(Jpeg("held.jpg"), files);
  ASSERT_TRUE(WaitUntil([&] { return Logged("File queue not written"); }, 5000));
  EXPECT_EQ(files.PendingCount(), 1u);
  EXPECT_EQ(Status(id), -1);
  CDBFuncs::SetRetryFigures(CDBRetryFigures());
  sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close_v2(writer);
  ASSERT_TRUE(QueueSettled(files, 20000));
  EXPECT_GT(Thumbnail(id), 0);
}

// The stop's grace has run out when the queue's last flush comes (after the
// threads it stopped): the flush still waits a moment for a lock another
// program holds, and the files handed in are stored.
TEST_F(FileQueue, TheLastFlushOfAStopWaitsForAShortLock) {
  auto files = std::make_unique<CThreadProcessFiles>(true, nullptr, nullptr);
  const int64_t id = Add(Jpeg("last.jpg"), *files);
  CDBBusyWait::BeginStop(std::chrono::milliseconds(0));
  std::latch held(1);
  std::thread holder([&] {
    vxmtest::CWriteLock lock(HelperPath());
    held.count_down();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  });
  held.wait();
  files.reset();
  holder.join();
  CDBBusyWait::ResetForTest();
  EXPECT_EQ(Status(id), 0);
  EXPECT_FALSE(Logged("Not all items were flushed! Left: 1", LOG_SEVERE));
}
