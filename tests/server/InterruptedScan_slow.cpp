// The server program killed (SIGKILL) at several points of a first scan and
// of the watcher's walk of songs copied into a scanned library, or stopped
// (SIGTERM) while its data folder is full during the walk, then started
// once: when its queues are empty the library is the one a clean scan of the
// same files makes (thumbnails, folders, their links), sooner than a
// periodic pass of the watcher would come.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/db/DB.h"
#include "core/db/DBHelper.h"
#include "server/DataSafetyEnv.h"
#include "server/ScannedLibrary.h"
#include "server/ServerProcess.h"
#include "support/TestEnv.h"
#include "support/WriteLock.h"

namespace {

namespace fs = std::filesystem;
using servertest::CServerProcess;
using servertest::kFiles;
using servertest::kSongs;

// Well before the watcher's first periodic pass (65 s after a start).
constexpr std::chrono::seconds kBeforePeriodicPass{45};

class InterruptedScan : public servertest::CDataSafetyEnv {
protected:
  int64_t Count(const std::string& sql) const { return servertest::Count(Data() + CDB::kFileName, sql); }
  // Starts the server, waits until `killAt` holds and kills it; false when it never held.
  bool StartAndKill(const std::string& name, const std::function<bool()>& killAt) {
    CServerProcess server;
    if (!Start(server, name)) return false;
    const bool reached = servertest::WaitFor(killAt, std::chrono::seconds(60));
    server.Kill();
    std::printf("%s: killed with %lld files, %lld thumbnails, %lld links\n", name.c_str(),
                static_cast<long long>(Count("SELECT COUNT(*) FROM Files")),
                static_cast<long long>(Count("SELECT COUNT(*) FROM Thumbnails")),
                static_cast<long long>(Count("SELECT COUNT(*) FROM FilesToFolders")));
    return reached;
  }
  // Starts the server once and waits until `files` are in and its queues are
  // empty, then stops it and compares the library with `clean`.
  void FinishAndCompare(const std::string& name, int64_t files, const servertest::SLibraryPrint& clean) {
    CServerProcess server;
    ASSERT_TRUE(Start(server, name));
    const auto start = std::chrono::steady_clock::now();
    const bool settled = servertest::ScanSettled(Data(), files, kBeforePeriodicPass);
    const auto took = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    std::printf("%s: settled after %lld s\n", name.c_str(), static_cast<long long>(took.count()));
    EXPECT_TRUE(settled) << State();
    StopServer(server);
    ExpectSameLibrary(clean);
    // Nothing is left to be found again at a later start.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM UnfinishedWork"), 0);
  }
};

// Points of a first scan: early and late in the walk, while files are
// processed, while the dynamic folders fill.
TEST_F(InterruptedScan, KilledDuringAFirstScanTheNextStartEndsAsACleanScan) {
  const servertest::SLibraryPrint clean = CleanScan(54740);
  ASSERT_EQ(clean.files.size(), static_cast<size_t>(kFiles));
  struct SPoint {
    const char* what;
    const char* sql;  // killed once this reaches `count`
    int64_t count;
  };
  const SPoint points[] = {
      {"walk-early", "SELECT COUNT(*) FROM Files", 3},
      {"walk-late", "SELECT COUNT(*) FROM Files", kFiles * 2 / 3},
      {"processing", "SELECT COUNT(*) FROM Thumbnails", 5},
      {"dynamic-folders",
       "SELECT COUNT(*) FROM FilesToFolders JOIN Folders ON Folders.ID=FolderID WHERE Folders.Type=31", 10},
  };
  for (const SPoint& point : points) {
    SCOPED_TRACE(point.what);
    fs::remove_all(Data());
    NewLibrary(54740);
    ASSERT_TRUE(StartAndKill(std::string("killed-") + point.what, [&] { return Count(point.sql) >= point.count; }))
        << State();
    FinishAndCompare(std::string("after-") + point.what, kFiles, clean);
  }
}

// Songs copied into a scanned library, the program killed once the watcher's
// walk has stored a few of them (or most).
TEST_F(InterruptedScan, KilledDuringTheWatchersWalkOfAddedSongsTheNextStartEndsAsACleanScan) {
  constexpr int kAdded = 100;
  ASSERT_TRUE(servertest::AddSongs(Root(), kSongs, kAdded));
  const servertest::SLibraryPrint clean = CleanScan(54760, kFiles + kAdded);
  ASSERT_EQ(clean.files.size(), static_cast<size_t>(kFiles + kAdded));
  for (const int stored : {2, 20, 70}) {
    SCOPED_TRACE("killed with " + std::to_string(stored) + " added songs stored");
    fs::remove_all(Data());
    for (int i = kSongs; i < kSongs + kAdded; ++i) fs::remove(servertest::SongPath(Root(), i));
    NewLibrary(54760);
    {
      CServerProcess server;
      ASSERT_TRUE(Start(server, "scanned"));
      ASSERT_TRUE(servertest::ScanSettled(Data(), kFiles, std::chrono::seconds(120))) << State();
      ASSERT_TRUE(servertest::WaitFor([&] { return Log().find("Watching: " + Root() + "music/") != std::string::npos; },
                                      std::chrono::seconds(10)));
      ASSERT_TRUE(servertest::AddSongs(Root(), kSongs, kAdded));
      const bool reached = servertest::WaitFor(
          [&] { return Count("SELECT COUNT(*) FROM Files") >= kFiles + stored; }, std::chrono::seconds(30));
      server.Kill();
      std::printf("killed with %lld files\n", static_cast<long long>(Count("SELECT COUNT(*) FROM Files")));
      ASSERT_TRUE(reached) << State();
    }
    FinishAndCompare("after-" + std::to_string(stored), kFiles + kAdded, clean);
  }
}

// The data folder full while the walk adds its files, SIGTERM 10 s into it,
// room again and one start: once with no room left for any file, once with
// room left in the library file's log (its commits go on, the helper file's
// do not).
TEST_F(InterruptedScan, StoppedWithAFullDataFolderDuringTheWalkTheNextStartEndsAsACleanScan) {
  const servertest::SLibraryPrint clean = CleanScan(54780);
  ASSERT_EQ(clean.files.size(), static_cast<size_t>(kFiles));
  for (const bool roomInLibraryLog : {false, true}) {
    SCOPED_TRACE(roomInLibraryLog ? "room in the library file's log" : "no room at all");
    fs::remove_all(Data());
    OnOwnDataFolder(54780, [&] {
      const std::string mainDb = Data() + CDB::kFileName;
      std::unique_ptr<servertest::CRoomyLog> roomy;
      if (roomInLibraryLog) {
        roomy = std::make_unique<servertest::CRoomyLog>(mainDb, 4 << 20);
        ASSERT_TRUE(roomy->Ready());
      }
      std::string filler;
      {
        CServerProcess server;
        {
          // The walk's first file waits for the library's write lock until the disk is (nearly) full.
          vxmtest::CWriteLock lock(mainDb);
          ASSERT_TRUE(lock.Held());
          ASSERT_TRUE(Start(server, roomInLibraryLog ? "roomy" : "full"));
          ASSERT_TRUE(servertest::WaitFor([&] { return Log().find("Before adding file: ") != std::string::npos; },
                                          std::chrono::seconds(30)))
              << Log().substr(0, 8000);
          filler = servertest::FillUp(Data(), roomInLibraryLog ? 0 : 256 * 1024);
          ASSERT_FALSE(filler.empty());
        }
        std::this_thread::sleep_for(std::chrono::seconds(10));
        std::printf("%lld files in the library at the stop\n",
                    static_cast<long long>(Count("SELECT COUNT(*) FROM Files")));
        StopServer(server);
      }
      roomy.reset();
      fs::remove(filler);
      FinishAndCompare(roomInLibraryLog ? "after-roomy" : "after-full", kFiles, clean);
    });
  }
}

}  // namespace
