// The server program keeps its library whole through what a data folder and
// a machine meet: the data folder full during the walk, and for a minute
// while files are processed, ends, without a restart, with the library a
// clean scan of the same files makes (thumbnails, folders and their links);
// a program killed at several points of a scan finishes it at its next start
// and picks up a new file within the watcher's time; a stop with a walk
// blocked in the kernel (a share that stopped answering) ends the process.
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

// Whether a thread of the process `pid` waits in the kernel for a FUSE daemon.
bool WaitsOnFuse(pid_t pid) {
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error))
    if (vxmtest::ReadFile(task.path().string() + "/wchan").find("fuse") != std::string::npos) return true;
  return false;
}

// Copies the log of the database file at `path` into the file and empties it,
// so that the next commits have to take new blocks.
bool EmptyLog(const std::string& path) {
  sqlite3* db = nullptr;
  bool emptied = false;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 10000);
    emptied = sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr) == SQLITE_OK;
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
    const std::string mainDb = Data() + CDB::kFileName;
    ASSERT_TRUE(servertest::WaitFor(
        [&] { return servertest::Count(mainDb, "SELECT COUNT(*) FROM Thumbnails") > 0; }, std::chrono::seconds(60)));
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
    EXPECT_GT(CountIn(outage, "ibrary not written (disk full?)"), 0) << "nothing failed while the disk was full";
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
  std::string fuseRefusal;
  const std::string refused = vxmtest::InMountNamespace([&] {
    vxmtest::CFuseStandIn dead;
    if (!dead.Mount(share, vxmtest::CFuseStandIn::EKind::kDead)) {
      fuseRefusal = dead.Refusal();
      return;
    }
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
  if (!fuseRefusal.empty()) GTEST_SKIP() << fuseRefusal;
  const servertest::SLibraryPrint after = servertest::PrintOf(mainDb);
  EXPECT_EQ(servertest::Differences(scanned, after), "");
  EXPECT_EQ(after.thumbnails, scanned.thumbnails);
}

// A walk blocked in the kernel on a share whose server stopped answering
// (a hung FUSE mount below the root) holds a stop up for the file queue's
// bound only: the process then ends, cleanly.
TEST_F(DataSafety, AStopWithAWalkBlockedInTheKernelEndsTheProcess) {
  NewLibrary(54720);
  std::string fuseRefusal;
  const std::string refused = vxmtest::InMountNamespace([&] {
    vxmtest::CFuseStandIn hung;
    if (!hung.Mount(Root() + "music/Artist 2", vxmtest::CFuseStandIn::EKind::kHung)) {
      fuseRefusal = hung.Refusal();
      return;
    }
    servertest::CServerProcess server;
    // The process ends with a thread still waiting in the kernel: a leak check
    // at its exit could not stop that thread to look at its stack.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string saved = sanitizer ? sanitizer : "";
    setenv("ASAN_OPTIONS", (saved + (saved.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1);
    const bool started = Start(server, "server");
    if (sanitizer)
      setenv("ASAN_OPTIONS", saved.c_str(), 1);
    else
      unsetenv("ASAN_OPTIONS");
    ASSERT_TRUE(started);
    ASSERT_TRUE(servertest::WaitFor([&] { return WaitsOnFuse(server.Pid()); }, std::chrono::seconds(60)))
        << Log().substr(Log().size() > 6000 ? Log().size() - 6000 : 0);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(Log().find("After add (m: 1, c: 0): " + Root() + "music/"), std::string::npos) << "the walk went on";
    int status = 0;
    const auto took = server.Stop(status, std::chrono::seconds(100));
    std::printf("stopped in %lld ms\n", static_cast<long long>(took.count()));
    EXPECT_GE(took.count(), 0) << Log().substr(Log().size() > 6000 ? Log().size() - 6000 : 0);
    EXPECT_LT(took, CThreadProcessFiles::kWalkerWait + std::chrono::seconds(20));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(Log().find("folder threads did not end within 60000 ms"), std::string::npos);
  });
  if (!refused.empty()) GTEST_SKIP() << refused;
  if (!fuseRefusal.empty()) GTEST_SKIP() << fuseRefusal;
}

}  // namespace
