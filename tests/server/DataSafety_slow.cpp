// The server program keeps its library whole through what a data folder and
// a machine meet: the data folder full during the walk, and for a minute
// while files are processed, ends, without a restart, with the library a
// clean scan of the same files makes (thumbnails, folders and their links);
// a program killed at several points of a scan finishes it at its next start
// and picks up a new file within the watcher's time; a stop with a walk or
// file processing blocked in the kernel (a share that stopped answering)
// ends the process within the file queue's bound.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBHelper.h"
#include "core/db/DBItemToProcess.h"
#include "core/scan/ThreadProcessFiles.h"
#include "server/DataSafetyEnv.h"
#include "server/ScannedLibrary.h"
#include "server/ServerProcess.h"
#include "support/MountNamespace.h"
#include "support/NetNs.h"
#include "support/TestEnv.h"
#include "support/WriteLock.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

using servertest::CRoomyLog;
using servertest::FillUp;
using servertest::kFiles;

class DataSafety : public servertest::CDataSafetyEnv {};

using vxmtest::CWriteLock;

// Copies the log of the database file at `path` into the file and empties it,
// so that the next commits have to take new blocks.
bool EmptyLog(const std::string& path) {
  sqlite3* db = nullptr;
  bool emptied = false;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_busy_handler(db, &vxmtest::RetrySoon, nullptr);  // the server reads and writes on meanwhile
    // SQLITE_BUSY when a reader kept it from starting the log over: the log
    // keeps its blocks, and writes land in them however full the disk is.
    int frames = -1, checkpointed = -1;
    sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr);  // opens the log
    for (int tries = 0; tries < 100 && !emptied; ++tries) {
      if (tries > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      emptied = sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_TRUNCATE, &frames, &checkpointed) ==
                    SQLITE_OK &&
                frames == 0;
    }
  }
  sqlite3_close_v2(db);
  return emptied;
}

// How many SEVERE lines each place in the code wrote into `log`.
std::string SevereSources(const std::string& log) {
  std::map<std::string, int> counts;
  for (size_t at = log.find(" SEVERE "); at != std::string::npos; at = log.find(" SEVERE ", at + 1))
    ++counts[log.substr(at + 8, log.find(' ', at + 8) - at - 8)];
  std::string text;
  for (const auto& [where, count] : counts) text += where + ": " + std::to_string(count) + "\n";
  return text;
}

// The first `most` SEVERE lines of `log`, with the line before each.
std::string SevereLines(const std::string& log, int most) {
  std::string text;
  for (size_t at = log.find(" SEVERE "); at != std::string::npos && most-- > 0; at = log.find(" SEVERE ", at + 1)) {
    const size_t begin = log.rfind('\n', at);
    const size_t before = begin == std::string::npos || begin == 0 ? 0 : log.rfind('\n', begin - 1);
    text += log.substr(before == std::string::npos ? 0 : before, log.find('\n', at) - before) ;
  }
  return text;
}

// How many SEVERE lines places whose path holds one of `only` wrote into `log`.
int CountSevere(const std::string& log, const std::vector<std::string>& only) {
  int count = 0;
  for (size_t at = log.find(" SEVERE "); at != std::string::npos; at = log.find(" SEVERE ", at + 1)) {
    const std::string where = log.substr(at + 8, log.find(' ', at + 8) - at - 8);
    count += std::any_of(only.begin(), only.end(),
                         [&where](const std::string& part) { return where.find(part) != std::string::npos; });
  }
  return count;
}

int CountIn(const std::string& text, const std::string& what) {
  int count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

// The data folder fills up while the walk adds its first files, for a few
// seconds: once with no room left for any file, once with room left in the
// library file's log (its commits go on, the helper file's do not).
TEST_F(DataSafety, AFullDataFolderDuringTheWalkEndsAsACleanScan) {
  const servertest::SLibraryPrint clean = CleanScan(54620);
  ASSERT_EQ(clean.files.size(), static_cast<size_t>(kFiles));
  ASSERT_GT(clean.thumbnails, 0);
  for (const bool roomInLibraryLog : {false, true}) {
    SCOPED_TRACE(roomInLibraryLog ? "room in the library file's log" : "no room at all");
    OnOwnDataFolder(54620, [&] {
      const std::string mainDb = Data() + CDB::kFileName;
      std::unique_ptr<CRoomyLog> roomy;
      if (roomInLibraryLog) {
        roomy = std::make_unique<CRoomyLog>(mainDb, 4 << 20);
        ASSERT_TRUE(roomy->Ready());
      }
      servertest::CServerProcess server;
      std::string filler;
      {
        // The walk's first file waits for the library's write lock until the disk is (nearly) full.
        CWriteLock lock(mainDb);
        ASSERT_TRUE(lock.Held());
        ASSERT_TRUE(Start(server, roomInLibraryLog ? "roomy" : "full"));
        ASSERT_TRUE(servertest::WaitFor([&] { return Log().find("Before adding file: ") != std::string::npos; },
                                        std::chrono::seconds(30)))
            << Log().substr(0, 8000);
        filler = FillUp(Data(), roomInLibraryLog ? 0 : 256 * 1024);
        ASSERT_FALSE(filler.empty());
      }
      std::this_thread::sleep_for(std::chrono::seconds(5));
      const int64_t whileFull = servertest::Count(mainDb, "SELECT COUNT(*) FROM Files");
      fs::remove(filler);
      const auto room = Clock::now();
      EXPECT_TRUE(servertest::ScanSettled(Data(), kFiles, std::chrono::seconds(150))) << State();
      std::printf("%lld files in the library when the disk was full; settled %lld s after the room came back\n",
                  static_cast<long long>(whileFull),
                  static_cast<long long>(
                      std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - room).count()));
      EXPECT_GT(whileFull, 0) << "the disk filled up before the walk's first file";
      StopServer(server);
      ExpectSameLibrary(clean);
    });
  }
}

// The data folder fills up once files are being processed, for a minute.
TEST_F(DataSafety, AFullDataFolderForAMinuteDuringProcessingEndsAsACleanScan) {
  const servertest::SLibraryPrint clean = CleanScan(54640);
  ASSERT_EQ(clean.files.size(), static_cast<size_t>(kFiles));
  OnOwnDataFolder(54640, [&] {
    servertest::CServerProcess server;
    ASSERT_TRUE(Start(server, "server"));
    const std::string mainDb = Data() + CDB::kFileName, helperDb = Data() + CDBHelper::kFileName;
    // Files are processed once the walks have ended (their rows gone).
    ASSERT_TRUE(servertest::WaitFor(
        [&] {
          return servertest::Count(mainDb, "SELECT COUNT(*) FROM Thumbnails") > 0 &&
                 servertest::Count(helperDb, "SELECT COUNT(*) FROM ProcessingFolders") == 0;
        },
        std::chrono::seconds(60)));
    // No room left in the files' logs either: every commit needs new blocks.
    EXPECT_TRUE(EmptyLog(mainDb));
    EXPECT_TRUE(EmptyLog(Data() + CDBHelper::kFileName));
    std::string filler;
    int64_t before = 0;
    size_t logBefore = 0;
    {
      // The library's next writes wait for its lock until the disk is full: the work left meets it.
      CWriteLock lock(mainDb);
      ASSERT_TRUE(lock.Held());
      before = servertest::Count(mainDb, "SELECT COUNT(*) FROM Thumbnails");
      logBefore = Log().size();
      filler = FillUp(Data());
      ASSERT_FALSE(filler.empty());
    }
    // The work under way fails at once; what the minute holds after its first seconds is retries.
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const size_t retriesFrom = Log().size();
    std::this_thread::sleep_for(std::chrono::seconds(50));
    const std::string outage = Log().substr(logBefore);
    const std::string retries = Log().substr(retriesFrom);
    fs::remove(filler);
    const auto room = Clock::now();
    EXPECT_TRUE(servertest::ScanSettled(Data(), kFiles, std::chrono::seconds(120))) << State();
    std::printf("%lld thumbnails when it filled up; settled %lld s after the room came back; %d SEVERE lines "
                "in the minute full, %d in its last 50 s\n",
                static_cast<long long>(before),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - room).count()),
                CountIn(outage, " SEVERE "), CountIn(retries, " SEVERE "));
    std::printf("SEVERE lines by place:\n%s", SevereSources(outage).c_str());
    // Told once per outage and queue (some small writes may still land meanwhile), not every 200 ms.
    EXPECT_LE(CountIn(outage, "library not written (disk full?)"), 10) << outage.substr(0, 4000);
    EXPECT_LE(CountIn(outage, "not written; kept and tried again"), 10);
    // A walk that begins meanwhile tells its first failure; the retries (every 200 ms at most) none.
    const int storageLines = CountSevere(retries, {"/core/db/", "/core/scan/", "/core/library/"});
    EXPECT_LE(storageLines, 10) << SevereSources(retries) << SevereLines(retries, 30);
    EXPECT_GT(CountIn(outage, "ibrary not written (disk full?)"), 0)
        << "nothing failed while the disk was full\n" << SevereLines(outage, 20);
    StopServer(server);
    ExpectSameLibrary(clean);
  });
}

}  // namespace

namespace {

// Killed (SIGKILL) as the walk adds files, as files are processed (leaving
// rows finished but not deleted) and as the dynamic folders fill, then
// started once: the scan finishes, and a file copied into the library
// afterwards is picked up within the watcher's time.
TEST_F(DataSafety, KilledAtSeveralPointsOfAScanTheNextStartFinishesIt) {
  NewLibrary(54660);
  const std::string mainDb = Data() + CDB::kFileName;
  const auto count = [&](const char* sql) { return servertest::Count(mainDb, sql); };
  struct SPoint {
    const char* what;
    const char* sql;  // killed once this has grown by `step`
    int step;
  };
  const SPoint points[] = {
      {"walk", "SELECT COUNT(*) FROM Files", 20},
      {"processing", "SELECT COUNT(*) FROM Thumbnails", 1},
      {"dynamic folders", "SELECT COUNT(*) FROM FilesToFolders", 1},
  };
  for (const SPoint& point : points) {
    const int64_t before = count(point.sql);
    servertest::CServerProcess server;
    ASSERT_TRUE(Start(server, std::string("killed-") + point.what));
    const bool grew =
        servertest::WaitFor([&] { return count(point.sql) >= before + point.step; }, std::chrono::seconds(60));
    const std::string state = grew ? std::string() : State();
    server.Kill();
    std::printf("killed during the %s: %lld files, %lld thumbnails, %lld links\n", point.what,
                static_cast<long long>(count("SELECT COUNT(*) FROM Files")),
                static_cast<long long>(count("SELECT COUNT(*) FROM Thumbnails")),
                static_cast<long long>(count("SELECT COUNT(*) FROM FilesToFolders")));
    ASSERT_TRUE(grew) << point.what << "\n" << state;
    if (std::string(point.what) != "processing") continue;
    // A kill between a file's last two writes leaves its row finished (5) but not deleted: a few such rows
    // (of those not yet done).
    sqlite3* helper = nullptr;
    ASSERT_EQ(sqlite3_open_v2((Data() + CDBHelper::kFileName).c_str(), &helper, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(helper,
                           "UPDATE ItemsToProcess SET Status=5 WHERE ItemID IN (SELECT ItemID FROM ItemsToProcess "
                           "WHERE Status<5 AND FileOrigin=1 LIMIT 3)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_GT(sqlite3_changes(helper), 0);
    sqlite3_close_v2(helper);
  }
  servertest::CServerProcess server;
  ASSERT_TRUE(Start(server, "server"));
  const auto start = Clock::now();
  ASSERT_TRUE(servertest::ScanSettled(Data(), kFiles, std::chrono::seconds(120))) << Log().substr(0, 6000);
  std::printf("the scan finished %lld s after the start\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count()));
  EXPECT_EQ(servertest::Count(Data() + CDBHelper::kFileName, "SELECT COUNT(*) FROM ItemsToProcess WHERE Status<>6"),
            0);
  fs::copy_file(Root() + "plain.mp3", Root() + "music/New Song.mp3");
  EXPECT_TRUE(servertest::WaitFor(
      [&] { return count("SELECT COUNT(*) FROM Files WHERE Path LIKE '%/New Song.mp3'") == 1; },
      std::chrono::seconds(20)))
      << Log().substr(Log().size() > 6000 ? Log().size() - 6000 : 0);
  StopServer(server);
}

// A folder below the root on a network file system whose daemon died (a dead
// FUSE mount: every access fails with "not connected") keeps every item
// through the walk that the next start runs.
TEST_F(DataSafety, ADeadShareBelowTheRootKeepsItsItemsThroughARescan) {
  NewLibrary(54700);
  const std::string mainDb = Data() + CDB::kFileName;
  {
    servertest::CServerProcess server;
    ASSERT_TRUE(Start(server, "first"));
    ASSERT_TRUE(servertest::ScanSettled(Data(), kFiles, std::chrono::seconds(120))) << Log().substr(0, 4000);
    StopServer(server);
  }
  const servertest::SLibraryPrint scanned = servertest::PrintOf(mainDb);
  const std::string share = Root() + "music/Artist 1";
  ASSERT_GT(servertest::Count(mainDb, "SELECT COUNT(*) FROM Files WHERE Path LIKE '" + share + "/%'"), 0);
  const std::string refused = vxmtest::WithFuseStandIn(share, vxmtest::kDeadFuse, [&](auto&) {
    servertest::CServerProcess server;
    ASSERT_TRUE(Start(server, "server"));
    ASSERT_TRUE(servertest::WaitFor(
        [&] { return Log().find("After add (m: 1, c: 0): " + Root() + "music/") != std::string::npos; },
        std::chrono::seconds(60)))
        << Log().substr(0, 4000);
    EXPECT_NE(Log().find("Entry cannot be read (Transport endpoint is not connected)"), std::string::npos);
    EXPECT_TRUE(servertest::ScanSettled(Data(), kFiles, std::chrono::seconds(60)));
    StopServer(server);
  });
  if (!refused.empty()) GTEST_SKIP() << refused;
  const servertest::SLibraryPrint after = servertest::PrintOf(mainDb);
  EXPECT_EQ(servertest::Differences(scanned, after), "");
  EXPECT_EQ(after.thumbnails, scanned.thumbnails);
}

// A walk blocked in the kernel on a share whose server stopped answering
// (a hung FUSE mount below the root) holds a stop up for the file queue's
// bound only, well inside the 30 s a service stop is given: the process then
// ends, cleanly.
TEST_F(DataSafety, AStopWithAWalkBlockedInTheKernelEndsTheProcess) {
  NewLibrary(54720);
  const std::string refused = vxmtest::WithFuseStandIn(Root() + "music/Artist 2", vxmtest::kHungFuse, [&](auto&) {
    servertest::CServerProcess server;
    ASSERT_TRUE(StartWithoutLeakCheck(server, "server"));
    ASSERT_TRUE(servertest::WaitFor([&] { return vxmtest::WaitsOnFuse(server.Pid()); }, std::chrono::seconds(60)))
        << Log().substr(Log().size() > 6000 ? Log().size() - 6000 : 0);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(Log().find("After add (m: 1, c: 0): " + Root() + "music/"), std::string::npos) << "the walk went on";
    ExpectStopLeavingBehind(server, "folder threads");
  });
  if (!refused.empty()) GTEST_SKIP() << refused;
}

// Another program holding the library's write lock for long (here this test's
// process) is named, with its pid, once by each server writer that waits for
// it past a few seconds; the scan goes on once the lock is given up.
TEST_F(DataSafety, AWriterWaitingLongForTheLockTellsOnceWhoHoldsIt) {
  NewLibrary(54780);
  const std::string mainDb = Data() + CDB::kFileName;
  const std::string told = "for the write lock of " + mainDb + ", held by test_server_slow (pid " +
                           std::to_string(getpid()) + ")";
  servertest::CServerProcess server;
  {
    CWriteLock lock(mainDb);
    ASSERT_TRUE(lock.Held());
    ASSERT_TRUE(Start(server, "server"));
    ASSERT_TRUE(servertest::WaitFor([&] { return Log().find("Before adding file: ") != std::string::npos; },
                                    std::chrono::seconds(30)))
        << Log().substr(0, 8000);
    EXPECT_TRUE(servertest::WaitFor([&] { return Log().find(told) != std::string::npos; }, std::chrono::seconds(20)))
        << Log().substr(Log().size() > 6000 ? Log().size() - 6000 : 0);
    std::this_thread::sleep_for(std::chrono::seconds(6));  // past a second threshold: nothing told again
  }
  EXPECT_TRUE(servertest::ScanSettled(Data(), kFiles, std::chrono::seconds(120))) << State();
  StopServer(server);
  // Each waiting thread (the [tid] of its lines) told it once.
  std::map<std::string, int> byThread;
  const std::string log = Log();
  for (size_t at = log.find(told); at != std::string::npos; at = log.find(told, at + 1)) {
    const size_t line = log.rfind('\n', at) + 1, open = log.find('[', line);
    ++byThread[log.substr(open, log.find(']', open) - open)];
  }
  EXPECT_FALSE(byThread.empty());
  for (const auto& [thread, count] : byThread) EXPECT_EQ(count, 1) << thread;
  std::printf("%zu server threads told who held the lock\n", byThread.size());
}

// Files of a share whose server stopped answering wait to be read again (as a
// run killed while its walk queued them leaves them): at the next start their
// processing threads block in the kernel, and so does the walk of the share.
// The stop waits for both within the file queue's one bound, then ends the
// process cleanly, leaving them with what they use.
TEST_F(DataSafety, AStopWithFileThreadsBlockedInTheKernelEndsWithinItsBound) {
  NewLibrary(54760);
  {
    servertest::CServerProcess server;
    ASSERT_TRUE(Start(server, "first"));
    ASSERT_TRUE(servertest::ScanSettled(Data(), kFiles, std::chrono::seconds(120))) << Log().substr(0, 4000);
    StopServer(server);
  }
  const std::string share = Root() + "music/Artist 2";
  CDBHelper* helper = CDBHelper::GetDB(true);
  ASSERT_TRUE(helper && helper->IsOpen());
  int waiting = 0;
  for (const std::string& row : servertest::Rows(Data() + CDB::kFileName,
                                                 "SELECT ID, Path FROM Files WHERE Path LIKE '" + share + "/%'")) {
    CDBItemToProcess item;
    item.ItemID = std::stoll(row.substr(0, row.find('|')));
    item.Path = row.substr(row.find('|') + 1);
    item.ItemType = 10;
    item.IsMaintain = true;
    waiting += helper->AddItemToProcessed(item) ? 1 : 0;
  }
  CDBHelper::CloseDB(true);
  ASSERT_GT(waiting, 0);
  const std::string refused = vxmtest::WithFuseStandIn(share, vxmtest::kHungFuse, [&](auto&) {
    servertest::CServerProcess server;
    ASSERT_TRUE(StartWithoutLeakCheck(server, "server"));
    ASSERT_TRUE(servertest::WaitFor(
        [&] { return Log().find("Starting to process file: " + share + "/") != std::string::npos; },
        std::chrono::seconds(60)))
        << Log().substr(Log().size() > 6000 ? Log().size() - 6000 : 0);
    ASSERT_TRUE(servertest::WaitFor([&] { return vxmtest::WaitsOnFuse(server.Pid()); }, std::chrono::seconds(30)));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ExpectStopLeavingBehind(server, "file processing threads");
  });
  if (!refused.empty()) GTEST_SKIP() << refused;
}

}  // namespace
