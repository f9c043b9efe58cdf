// The manager program's start and stop figures, on an empty library, on
// libraries of many folders (a disk folder of 1,100 artist and album folders
// as a walk makes them; 1,100 and 2,500 playlists beside the media roots) and
// on the 100,000-file synthetic library: time from start to the main window
// shown (the event watcher's start line, which follows the show) and to the
// end of start-up (the control point's start line), idle CPU of the open
// manager over 10 s (logging off; the empty and the 100,000-file library), and
// the time from SIGTERM to its end with idle threads. Median of a few runs
// each; every start is a first one (no stored window placement). Runs only
// inside scripts/netns-run.sh: the manager's control point searches on every
// interface.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchLibrary.h"
#include "bench/BenchProcess.h"
#include "bench/BenchTempHome.h"
#include "core/db/DBConfig.h"
#include "core/db/DBFuncs.h"
#include "kit/LogManager.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 5;
constexpr auto kStartLimit = std::chrono::seconds(60);

std::string LogText(const std::string& logs) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(logs, error)) {
    if (entry.path().filename().string().rfind("VexmiraMediaLog_", 0) != 0) continue;
    std::ifstream in(entry.path());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  return {};
}

struct SRun {
  double shownMs = -1, startedMs = -1, idleCpuPercent = -1, exitMs = -1;
  int exitCode = -1;
};

// Verbose logging gives the start lines; the idle figure is taken with logging off.
void WritePreferences(const std::string& root, bool logging) {
  const std::string config = root + "config/VexmiraMedia/";
  std::filesystem::create_directories(config);
  std::ofstream(config + "VexmiraMedia.ini") << "[Settings]\ncheckForUpdates=0\n" << (logging ? "logSetting=2\n" : "");
}

// One start, a short wait or 10 s idle, SIGTERM.
SRun RunOnce(const std::string& root, bool measureIdle) {
  SRun run;
  const std::string logs = root + "VexmiraMedia/Logs/";
  std::filesystem::remove_all(logs);
  WritePreferences(root, !measureIdle);
  bench::CBenchProcess manager;
  const auto start = Clock::now();
  if (!manager.Start({VXM_MANAGER_EXE}, {}, "/dev/null")) return run;
  while (!measureIdle && Clock::now() - start < kStartLimit && run.startedMs < 0) {
    const std::string log = LogText(logs);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (run.shownMs < 0 && log.find("Starting thread: CThreadWatchMutex") != std::string::npos) run.shownMs = ms;
    if (log.find("Starting thread: UPnP control point") != std::string::npos) run.startedMs = ms;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (measureIdle) {
    std::this_thread::sleep_for(std::chrono::seconds(3));  // started, and the first pass of each thread
    const double before = manager.Usage().cpuSeconds;
    const auto idleStart = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double spent = manager.Usage().cpuSeconds - before;
    run.idleCpuPercent = 100.0 * spent / std::chrono::duration<double>(Clock::now() - idleStart).count();
  } else {
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  const auto stop = Clock::now();
  manager.Stop();  // SIGTERM, SIGKILL after 10 s
  run.exitMs = std::chrono::duration<double, std::milli>(Clock::now() - stop).count();
  run.exitCode = manager.ExitCode();
  return run;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? -1 : values[values.size() / 2];
}

void Measure(const char* name, const std::string& root, double shownGoalMs, bool idleToo = true) {
  std::vector<double> shown, started, exits;
  double idle = -1;
  int failed = 0;
  for (int i = 0; i < kRuns; ++i) {
    const SRun run = RunOnce(root, false);
    if (run.shownMs < 0 || run.exitMs < 0 || run.exitCode != 0) ++failed;
    shown.push_back(run.shownMs);
    started.push_back(run.startedMs);
    exits.push_back(run.exitMs);
  }
  if (idleToo) {
    const SRun quiet = RunOnce(root, true);
    if (quiet.exitCode != 0) ++failed;
    idle = quiet.idleCpuPercent;
  }
  std::printf("%s (median of %d runs%s)\n", name, kRuns, failed ? ", SOME FAILED" : "");
  std::printf("  start to main window shown:   %7.1f ms (goal < %.0f ms)\n", Median(shown), shownGoalMs);
  std::printf("  start to start-up finished:   %7.1f ms\n", Median(started));
  std::printf("  SIGTERM to exit, idle threads: %6.1f ms (goal < 1000 ms)\n", Median(exits));
  if (idleToo) std::printf("  idle CPU over 10 s, logging off: %4.2f %% of a core (goal 0.0 %%)\n", idle);
}

void Exec(CDB& db, const char* sql) { CDBFuncs::SQLExecute(db.Handle(), sql); }

// A disk folder below the music root with `artists` folders of `albums` each,
// as a walk of Music/Artist/Album makes them.
void AddWalkedFolders(CDB& db, int artists, int albums) {
  Exec(db, "BEGIN IMMEDIATE TRANSACTION");
  const std::string top = "/media/Music/";
  const int64_t music = db.InsertFolder(32, db.GetFolderIDBySubtype(3), 0, 19, true, "Music", "", 4, 0, 0, top);
  for (int a = 0; a < artists; ++a) {
    const std::string artist = "Artist " + std::to_string(a + 1);
    const int64_t id = db.InsertFolder(32, music, 0, 19, true, artist, "", 5, 0, 0, top + artist + "/");
    for (int b = 0; b < albums; ++b) {
      const std::string album = "Album " + std::to_string(b + 1);
      db.InsertFolder(32, id, 0, 19, true, album, "", 5, 0, 0, top + artist + "/" + album + "/");
    }
  }
  Exec(db, "END TRANSACTION");
}

// Playlists beside the media roots until `count` of them are there.
void AddPlaylists(CDB& db, int from, int count) {
  Exec(db, "BEGIN IMMEDIATE TRANSACTION");
  for (int i = from; i < count; ++i) db.InsertFolder(30, 1, 0, 19, true, "Playlist " + std::to_string(i + 1), "", 0, 0, 0, "");
  Exec(db, "END TRANSACTION");
}

// The library made by `make` (on a connection of its own, closed before the manager starts), measured.
template <class Make>
void MeasureWith(const char* name, const std::string& root, double shownGoalMs, Make make) {
  CDB* db = CDB::GetDB(true);
  if (!db || !db->IsOpen()) {
    std::fprintf(stderr, "cannot open the library database\n");
    std::exit(1);
  }
  make(*db);
  CDB::CloseDB(true);
  CDBConfig::CloseDB(true);
  Measure(name, root, shownGoalMs, false);
}

}  // namespace

int main() {
  if (!std::getenv("VXM_TEST_NETNS")) {
    std::fprintf(stderr, "run inside scripts/netns-run.sh\n");
    return 2;
  }
  CLogManager::Instance().Configure("plist:.level=OFF;.handlers=ConsoleHandler;");
  CTempHome home;
  if (!home.Ok()) return 1;
  setenv("XDG_CONFIG_HOME", (home.Root() + "config").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);

  Measure("empty library", home.Root(), 1000);
  MeasureWith("disk folder of 1,100 artist and album folders", home.Root(), 1000,
              [](CDB& db) { AddWalkedFolders(db, 22, 49); });
  MeasureWith("1,100 playlists beside the media roots", home.Root(), 1000, [](CDB& db) {
    Exec(db, "DELETE FROM Folders WHERE Type=32");
    AddPlaylists(db, 0, 1100);
  });
  MeasureWith("2,500 playlists beside the media roots", home.Root(), 1000, [](CDB& db) { AddPlaylists(db, 1100, 2500); });

  CDB* db = CDB::GetDB(true);
  if (!db || !db->IsOpen()) {
    std::fprintf(stderr, "cannot open the library database\n");
    return 1;
  }
  Exec(*db, "DELETE FROM Folders WHERE Type=30 AND Subtype=0 AND ParentID=1 AND Title LIKE 'Playlist %'");
  const auto buildStart = Clock::now();
  bench::CLibraryBuilder(*db).Build();
  CDB::CloseDB(true);
  CDBConfig::CloseDB(true);
  std::printf("library of 100,000 files built in %.1f s\n",
              std::chrono::duration<double>(Clock::now() - buildStart).count());
  Measure("100,000-file library", home.Root(), 2000);
  return 0;
}
