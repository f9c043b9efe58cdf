// The file queue with real media, in one process and in two.
#include <set>

#include "scan/FileQueueEnv.h"

namespace {

// Runs the file queue over generated songs, pictures and videos, either in the test's process
// alone or beside a peer program that works on the same ItemsToProcess rows. Files are added
// first, then the queue is started and left to settle, and the results are read from the tables,
// the log and the peer's output. Finished rows leave ItemsToProcess while failed ones stay with
// Status 6, so the row counts at the end tell how the work went.
class FileProcessing : public CFileQueueEnv {};

}  // namespace

TEST_F(FileProcessing, LibraryOfMixedMediaIsProcessedWithinLimits) {
  CDBUpdateFolderSettings settings = DefaultSettings();
  settings.Setting2 = false;
  // The flag is added to the default bits rather than replacing them; the two Subtitles rows
  // expected at the end depend on it.
  settings.Setting9 |= FOLDER_EMBEDDED_SUBTITLES;
  const std::string mkv = vxmtest::MakeMkvWithSubtitles(m_media, "film.mkv");
  // A trial song that is never queued: it shows that covered songs can be made before forty of
  // them are relied on.
  ASSERT_FALSE(CoveredMp3("probe.mp3").empty());
  ASSERT_FALSE(mkv.empty());
  std::vector<int64_t> songs, pictures;
  int64_t film = 0, gone = 0;
  {
    // Declared before the queue, so it is destroyed after it and outlives the work it samples.
    CLimitSampler sampler(HelperPath());
    CThreadProcessFiles files(true, nullptr, nullptr);
    for (int i = 0; i < 40; ++i) songs.push_back(Add(CoveredMp3("song" + std::to_string(i) + ".mp3"), files, settings));
    film = Add(mkv, files, settings);
    for (int i = 0; i < 10; ++i) pictures.push_back(Add(Jpeg("photo" + std::to_string(i) + ".jpg"), files, settings));
    gone = Add(Jpeg("gone.jpg"), files, settings);
    // The picture is queued while it exists and removed before the start, so the queue is certain
    // to meet a missing file.
    std::filesystem::remove(m_media + "gone.jpg");
    ASSERT_EQ(files.Start(), 0);
    ASSERT_TRUE(QueueSettled(files, 60000));
    EXPECT_EQ(sampler.Violations(), 0) << "most at once: " << sampler.MostAtOnce();
    // Without a sample, zero violations would prove nothing.
    EXPECT_GT(sampler.Samples(), 0);
  }
  // Of 40 + 1 + 10 + 1 = 52 rows, 51 are finished and gone; the removed picture's row is left.
  EXPECT_EQ(Query("SELECT COUNT(*) FROM ItemsToProcess"), 1);
  EXPECT_EQ(Query("SELECT ItemID FROM ItemsToProcess WHERE Status=6"), gone);
  for (int64_t id : songs) {
    const std::string file = " FROM Files WHERE ID=" + std::to_string(id);
    EXPECT_EQ(QueryMain("SELECT Origin FROM Thumbnails WHERE ID=(SELECT ThumbnailID" + file + ")"), 1) << id;
    EXPECT_EQ(QueryMain("SELECT COUNT(*) FROM FileStreams WHERE Type=10 AND FileID=" + std::to_string(id)), 1);
    EXPECT_GT(QueryMain("SELECT Year" + file), 1900);
  }
  for (int64_t id : pictures)
    EXPECT_EQ(QueryMain("SELECT Origin FROM Thumbnails WHERE ID=(SELECT ThumbnailID FROM Files WHERE ID=" +
                        std::to_string(id) + ")"),
              0);
  EXPECT_GT(QueryMain("SELECT ThumbnailID FROM Files WHERE ID=" + std::to_string(film)), 0);
  // The embedded subtitles are converted on a thread of their own.
  EXPECT_TRUE(WaitUntil(
      [&] { return QueryMain("SELECT COUNT(*) FROM Subtitles WHERE FileID=" + std::to_string(film)) == 2; }, 30000));
  EXPECT_EQ(Query("SELECT COUNT(*) FROM OnlineQueue"), 0);  // every song had its cover
}

TEST_F(FileProcessing, TwoProgramsNeverProcessAFileTwice) {
  // Enough files that the server, which looks for a free slot every
  // kRetryPauseMs while the manager holds them, surely finds one.
  constexpr int kPictures = 72, kSongs = 48, kFiles = kPictures + kSongs;
  std::set<std::string> paths;
  {
    // This queue is never started. The block must end before the peer runs, since the rows reach
    // the table only then.
    CThreadProcessFiles unstarted(true, nullptr, nullptr);  // its rows are written when it goes
    for (int i = 0; i < kPictures; ++i) {
      const std::string path = Jpeg("p" + std::to_string(i) + ".jpg");
      paths.insert(path);
      Add(path, unstarted);
    }
    for (int i = 0; i < kSongs; ++i) {
      const std::string path = CoveredMp3("s" + std::to_string(i) + ".mp3");
      paths.insert(path);
      Add(path, unstarted);
    }
  }
  ASSERT_EQ(Query("SELECT COUNT(*) FROM ItemsToProcess WHERE Status=0"), kFiles);
  // Lives to the end of the test, so its destructor kills the peer if an assertion returns early.
  CChildProcess manager;
  ASSERT_TRUE(manager.Start({Peer(), "queue", "0", "60"}));
  // Both at work at once: the server starts once the manager has claimed.
  ASSERT_TRUE(WaitUntil(
      [&] { return Query("SELECT COUNT(*) FROM ItemsToProcess WHERE FileOrigin=2") > 0 ||
                   Query("SELECT COUNT(*) FROM ItemsToProcess") < kFiles; },
      30000));
  std::vector<std::string> processed;
  {
    CThreadProcessFiles server(true, nullptr, nullptr);
    ASSERT_EQ(server.Start(), 0);
    ASSERT_TRUE(QueueSettled(server, 60000));
  }
  EXPECT_EQ(manager.Wait(60000), 0);
  // The peer has exited by now, so the hang-up on the pipe ends the reading before the 5 seconds
  // are over. "processed " is 10 characters long, which leaves the bare path.
  for (const std::string& line : manager.ReadAll(5000))
    if (line.rfind("processed ", 0) == 0) processed.push_back(line.substr(10));
  // Must be taken before the server's own log lines join the same vector.
  const size_t byManager = processed.size();
  for (const CLogRecord& record : Records())
    if (record.message.rfind("Starting to process file: ", 0) == 0) processed.push_back(record.message.substr(26));
  // A multiset keeps repeats. The total alone would still match if one file were missed and
  // another done twice; the count for each path would not.
  std::multiset<std::string> seen(processed.begin(), processed.end());
  EXPECT_EQ(processed.size(), paths.size());
  for (const std::string& path : paths) EXPECT_EQ(seen.count(path), 1u) << path;
  // Both programs must have had a share, from 1 to 119 files; otherwise the test would pass
  // without any contest for rows.
  EXPECT_GT(byManager, 0u);
  EXPECT_LT(byManager, paths.size());
  EXPECT_EQ(Query("SELECT COUNT(*) FROM ItemsToProcess"), 0);
}

// A program killed while processing: its rows fail when that program opens
// the helper again, and until then count as running for every program.
TEST_F(FileProcessing, KilledProgramsRowsFailAtItsNextStart) {
  {
    CThreadProcessFiles unstarted(true, nullptr, nullptr);
    const std::string clip = vxmtest::MakeMp4(Root(), "clip.mp4");
    ASSERT_FALSE(clip.empty());
    for (int i = 0; i < 6; ++i) Add(Copy(clip, "c" + std::to_string(i) + ".mp4"), unstarted);
    for (int i = 0; i < 4; ++i) Add(Jpeg("k" + std::to_string(i) + ".jpg"), unstarted);
  }
  // Used unchanged before and after the server starts, so both counts cover the same set of rows.
  const std::string running = "SELECT COUNT(*) FROM ItemsToProcess WHERE Status IN (2, 3, 4) AND FileOrigin=2";
  {
    CChildProcess manager;
    ASSERT_TRUE(manager.Start({Peer(), "queue", "0", "60"}));
    ASSERT_TRUE(WaitUntil(
        [&] { return Query("SELECT COUNT(*) FROM ItemsToProcess WHERE Status=2 AND FileOrigin=2") >= 1; }, 30000));
    // SIGKILL cannot be caught, so the peer gets no chance to tidy up its rows. Wait then reaps
    // it, and its rows are counted only once it can no longer change them.
    manager.Signal(SIGKILL);
    manager.Wait(5000);
  }
  const int64_t stuck = Query(running);
  ASSERT_GT(stuck, 0);
  {
    CLimitSampler sampler(HelperPath());
    CThreadProcessFiles server(true, nullptr, nullptr);
    ASSERT_EQ(server.Start(), 0);
    // Gives the running server time in which it could wrongly take or fail the dead program's
    // rows.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(Query(running), stuck) << "the killed program's rows stay until it starts again";
    CChildProcess restarted;
    ASSERT_TRUE(restarted.Start({Peer(), "queue", "0", "60"}));
    ASSERT_TRUE(QueueSettled(server, 60000));
    EXPECT_EQ(restarted.Wait(60000), 0);
    EXPECT_EQ(sampler.Violations(), 0) << "most at once: " << sampler.MostAtOnce();
  }
  // If 2 of the 10 rows were stuck, the other 8 finish and disappear and those 2 remain, both with
  // Status 6.
  EXPECT_EQ(Query("SELECT COUNT(*) FROM ItemsToProcess"), stuck);
  EXPECT_EQ(Query("SELECT COUNT(*) FROM ItemsToProcess WHERE Status=6"), stuck);
}
