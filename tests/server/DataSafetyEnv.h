#pragma once
// The server program on a library of the test's songs and pictures, for the
// tests of what it keeps through a full data folder, a kill or a stop: its
// start with the whole log outside the data folder, a data folder that is a
// small file system of its own, the library a clean scan makes to compare.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBHelper.h"
#include "core/scan/ThreadProcessFiles.h"
#include "server/ScannedLibrary.h"
#include "server/ServerProcess.h"
#include "support/MountNamespace.h"
#include "support/NetNs.h"
#include "support/TestEnv.h"

namespace servertest {

constexpr int kSongs = 60;
constexpr int kPictures = 60;
constexpr int kFiles = kSongs + kPictures;

// Takes the free blocks of the file system holding `folder` with one file,
// all but `leftBytes`; its path.
inline std::string FillUp(const std::string& folder, off_t leftBytes = 0) {
  const std::string path = folder + "filler";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return "";
  struct statvfs info {};
  if (fstatvfs(fd, &info) == 0) {
    const off_t free = static_cast<off_t>(info.f_bavail * info.f_frsize);
    if (free > leftBytes) fallocate(fd, 0, 0, free - leftBytes);
  }
  static const std::vector<char> block(4096, 'x');
  while (leftBytes == 0 && write(fd, block.data(), block.size()) > 0) {
  }
  close(fd);
  return path;
}

class CDataSafetyEnv : public CTestEnv {
protected:
  void SetUp() override {
    CTestEnv::SetUp();
    if (!vxmtest::InTestNamespace()) GTEST_SKIP() << "needs the private test network namespace";
    if (!MakeLibrary(Root(), kSongs, kPictures)) GTEST_SKIP() << "ffmpeg missing";
  }
  std::string Data() const { return DataHome() + "VexmiraMedia/"; }
  // Starts the server with its whole log in Root() + `name` + ".txt", outside
  // the data folder (which may be full).
  bool Start(CServerProcess& server, const std::string& name) {
    m_log = Root() + name + ".txt";
    setenv("NEPTUNE_LOG_CONFIG",
           ("plist:.level=ALL;.handlers=FileHandler;.FileHandler.flush=1;.FileHandler.filename=" + m_log).c_str(), 1);
    const bool started = server.Start(Root() + name + ".out");
    unsetenv("NEPTUNE_LOG_CONFIG");
    return started;
  }
  // Start for a process that ends with a thread still waiting in the kernel:
  // a leak check at its exit could not stop that thread to look at its stack.
  bool StartWithoutLeakCheck(CServerProcess& server, const std::string& name) {
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string saved = sanitizer ? sanitizer : "";
    setenv("ASAN_OPTIONS", (saved + (saved.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1);
    const bool started = Start(server, name);
    if (sanitizer)
      setenv("ASAN_OPTIONS", saved.c_str(), 1);
    else
      unsetenv("ASAN_OPTIONS");
    return started;
  }
  // Stops `server`, whose threads wait in the kernel: it ends cleanly within
  // 30 s, its log telling that `what` were left behind at the file queue's bound.
  void ExpectStopLeavingBehind(CServerProcess& server, const std::string& what) {
    int status = 0;
    const auto took = server.Stop(status, std::chrono::seconds(100));
    std::printf("stopped in %lld ms\n", static_cast<long long>(took.count()));
    EXPECT_GE(took.count(), 0) << Log().substr(Log().size() > 6000 ? Log().size() - 6000 : 0);
    EXPECT_LT(took, std::chrono::seconds(30));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string told = what + " did not end within " + std::to_string(CThreadProcessFiles::kStopWait.count());
    EXPECT_NE(Log().find(told + " ms"), std::string::npos) << told;
  }
  // What the server started last has logged.
  std::string Log() const { return vxmtest::ReadFile(m_log); }
  // A new library of the test's folders in the data folder, served on `port`.
  void NewLibrary(int port) {
    ASSERT_NE(vxmtest::CommandOutput(std::string(VXM_FIRST_RUN_EXE) + " --music '" + Root() + "music/' --pictures '" +
                                     Root() + "pictures/' && echo added")
                  .find("added"),
              std::string::npos);
    sqlite3_exec(CDBConfig::GetDB(true, true)->Handle(),
                 ("UPDATE Config SET ServerPort=" + std::to_string(port)).c_str(), nullptr, nullptr, nullptr);
    CDBConfig::CloseDB(true);
  }
  void StopServer(CServerProcess& server) {
    int status = 0;
    const auto took = server.Stop(status);
    EXPECT_GE(took.count(), 0);
    const std::string out = vxmtest::ReadFile(server.LogPath());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << out.substr(0, 8000);
  }
  // The library a scan without trouble makes of the test's files; the data folder is empty again after.
  SLibraryPrint CleanScan(int port, int64_t files = kFiles) {
    NewLibrary(port);
    SLibraryPrint print;
    {
      CServerProcess server;
      EXPECT_TRUE(Start(server, "clean"));
      EXPECT_TRUE(ScanSettled(Data(), files, std::chrono::seconds(120))) << Log().substr(0, 4000);
      StopServer(server);
      print = PrintOf(Data() + CDB::kFileName);
    }
    std::filesystem::rename(Data(), Root() + "clean");
    return print;
  }
  // Runs `scenario` with a new library whose data folder is a file system of
  // its own (a private mount namespace), with room to spare.
  void OnOwnDataFolder(int port, const std::function<void()>& scenario) {
    NewLibrary(port);
    const std::string seed = Root() + "seed";
    std::filesystem::remove_all(seed);
    std::filesystem::rename(Data(), seed);
    std::filesystem::create_directories(Data());
    bool mounted = false;
    const std::string refused = vxmtest::InMountNamespace([&] {
      if (mount("tmpfs", Data().c_str(), "tmpfs", 0, "size=96m") != 0) return;
      mounted = true;
      ASSERT_EQ(vxmtest::RunProgram({"cp", "-a", seed + "/.", Data()}), 0);
      scenario();
      umount2(Data().c_str(), MNT_DETACH);
    });
    if (!refused.empty()) GTEST_SKIP() << refused;
    if (!mounted) GTEST_SKIP() << "tmpfs cannot be mounted here";
  }
  void ExpectSameLibrary(const SLibraryPrint& clean) {
    const SLibraryPrint after = PrintOf(Data() + CDB::kFileName);
    EXPECT_EQ(after.files.size(), clean.files.size());
    EXPECT_EQ(after.folders.size(), clean.folders.size());
    EXPECT_EQ(after.links.size(), clean.links.size());
    EXPECT_EQ(after.thumbnails, clean.thumbnails);
    EXPECT_EQ(after.withThumbnail, clean.withThumbnail);
    EXPECT_EQ(Differences(clean, after), "");
    std::printf("clean scan: %zu files, %zu folders, %zu links, %lld thumbnails\n", clean.files.size(),
                clean.folders.size(), clean.links.size(), static_cast<long long>(clean.thumbnails));
  }

  // The end of the log and what waits in the queues, for a failure message.
  std::string State() const {
    const std::string log = Log();
    std::string text = log.substr(log.size() > 8000 ? log.size() - 8000 : 0) + "\nqueues:";
    for (const std::string& row :
         Rows(Data() + CDBHelper::kFileName,
                          "SELECT 'items', Status, COUNT(*) FROM ItemsToProcess GROUP BY Status UNION ALL SELECT "
                          "'criteria', Status, COUNT(*) FROM CriteriaItemsToProcess GROUP BY Status UNION ALL SELECT "
                          "'walks', CurrentCount, COUNT(*) FROM ProcessingFolders GROUP BY CurrentCount"))
      text += " " + row;
    return text + " files: " + std::to_string(Count(Data() + CDB::kFileName, "SELECT COUNT(*) FROM Files"));
  }

  std::string m_log;
};

// Keeps a connection open on the database file at `path` whose log holds
// `bytes` of pages already copied into the file: later commits reuse them
// (and the file's free pages) instead of taking new blocks, as a library file
// that has been written a lot before does.
class CRoomyLog {
public:
  CRoomyLog(const std::string& path, int bytes) {
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return;
    sqlite3_busy_timeout(m_db, 10000);
    const std::string sql = "CREATE TABLE Padding(Data); INSERT INTO Padding VALUES(zeroblob(" +
                            std::to_string(bytes) + ")); DROP TABLE Padding; PRAGMA wal_checkpoint(PASSIVE);";
    m_ready = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  ~CRoomyLog() { sqlite3_close_v2(m_db); }
  bool Ready() const { return m_ready; }

private:
  sqlite3* m_db = nullptr;
  bool m_ready = false;
};

}  // namespace servertest
