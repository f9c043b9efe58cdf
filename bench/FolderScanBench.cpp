// Folder scanning figures: the time to add and fully process a media folder (walk,
// stream information, tags, pictures, thumbnails, criteria), the time of an
// update walk over a library of unchanged files (with the rows it changed),
// and the peak memory. Usage: bench_FolderScanBench <media folder> [files to re-walk]
// The library lives in a private temporary folder, removed at the end.
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBHelper.h"
#include "core/db/DBStatement.h"
#include "core/db/DBUpdateFolderSettings.h"
#include "core/library/MediaExtensions.h"
#include "core/scan/ThreadAddFolder.h"
#include "core/scan/ThreadProcessCriteria.h"
#include "core/scan/ThreadProcessFiles.h"
#include "core/scan/ThreadProcessFolders.h"
#include "kit/LogManager.h"
#include "bench/BenchTempHome.h"

namespace {

using Clock = std::chrono::steady_clock;

// The first column of the first row, or -1 when the statement yields no row, so a failed query can
// be told from a count of 0.
int64_t Number(sqlite3* db, const char* sql) {
  CDBStatement st(db, sql);
  return st.Step() == SQLITE_ROW ? st.ColumnInt64(0) : -1;
}

// Used for both the first scan and the update walk, so the two run with the same folder settings.
CDBUpdateFolderSettings Settings() {
  CDBUpdateFolderSettings settings;
  settings.Setting1 = settings.Setting2 = true;
  settings.Setting6 = settings.Setting7 = settings.Setting8 = true;
  settings.Setting9 = 0;
  return settings;
}

// Adds a scan root and then stores its extension list with a separate UPDATE, as the insert
// doesn't take one. The ID returned is also what the walk is later tracked by.
int64_t AddRoot(CDB& db, const std::string& title, const std::string& path, const std::string& extensions) {
  const int64_t id = db.InsertFolder(32, 1, 0, 19, true, title, "", 4, 0, 0, path);
  CDBStatement st(db.Handle(), "UPDATE Folders SET FileExtensions=?2 WHERE ID=?1");
  st.BindInt64(1, id);
  st.BindText(2, extensions);
  st.Step();
  return id;
}

// Polls `done` every 20 ms, so times taken after it can be late by about that much. The condition
// is tested before the deadline on each round, and false means it was still unmet when time ran
// out. `done` may record times as it is called, as the one in main does.
bool Wait(const std::function<bool()>& done, int seconds) {
  const auto until = Clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// `count` empty files in folders of 100 below `root`, already in the library and linked.
int64_t MakeKnownTree(CDB& db, const std::string& root, int count) {
  mkdir(root.c_str(), 0700);
  const int64_t rootId = AddRoot(db, "Rewalk", root, ".mp3;");
  // One transaction for the whole tree: otherwise SQLite would commit each insert by itself, two
  // per file, and the preparation would take far longer.
  CDBFuncs::SQLExecute(db.Handle(), "BEGIN");
  int64_t folderId = 0;
  std::string folder;
  for (int i = 0; i < count; ++i) {
    // Every hundredth file opens a new folder, which the next files are linked to. A count of 250
    // gives d0 and d1 with 100 files each and d2 with 50.
    if (i % 100 == 0) {
      folder = root + "/d" + std::to_string(i / 100);
      mkdir(folder.c_str(), 0700);
      folderId = db.InsertFolder(32, rootId, 0, 19, true, "d" + std::to_string(i / 100), "", 5, 0, 0, folder);
    }
    const std::string path = folder + "/f" + std::to_string(i) + ".mp3";
    // Writes a single byte, so the file exists on disk under the same path as its row.
    std::ofstream(path).put('x');
    CDBStatement file(db.Handle(), "INSERT INTO Files (Type,Subtype,Path,Title,SortTitle,FileName) VALUES(10,0,?1,?2,?2,?2)");
    file.BindText(1, path);
    file.BindText(2, "f" + std::to_string(i));
    file.Step();
    // Must be read before the link is inserted, because that insert on the same connection
    // replaces the last row ID.
    const int64_t fileId = sqlite3_last_insert_rowid(db.Handle());
    CDBStatement link(db.Handle(), "INSERT INTO FilesToFolders VALUES(?1,?2)");
    link.BindInt64(1, fileId);
    link.BindInt64(2, folderId);
    link.Step();
  }
  CDBFuncs::SQLExecute(db.Handle(), "COMMIT");
  return rootId;
}

// Three row counts and a sum over the files, joined into one string to compare before and after a
// walk. An added link or folder shows in a count, a changed Type or DateModified in the sum.
std::string Checksum(sqlite3* db) {
  return std::to_string(Number(db, "SELECT COUNT(*) FROM Files")) + "/" +
         std::to_string(Number(db, "SELECT TOTAL(ID+Type+DateModified) FROM Files")) + "/" +
         std::to_string(Number(db, "SELECT COUNT(*) FROM FilesToFolders")) + "/" +
         std::to_string(Number(db, "SELECT COUNT(*) FROM Folders"));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <media folder> [files to re-walk]\n", argv[0]);
    return 2;
  }
  // Text that isn't a number becomes 0, which skips the update walk below, as an explicit 0 does.
  const int rewalkCount = argc > 2 ? std::atoi(argv[2]) : 10000;
  CLogManager::Instance().Configure("plist:.level=OFF;.handlers=");
  // Must come before the databases are opened, since it points XDG_DATA_HOME at the temporary
  // folder. As the first of these locals it is also destroyed last, after the worker objects
  // below.
  CTempHome home;
  CDB* db = CDB::GetDB(true);
  CDBHelper* helper = CDBHelper::GetDB(true);
  if (home.Root().empty() || !db || !db->IsOpen() || !helper || !helper->IsOpen()) {
    std::fprintf(stderr, "cannot open a library\n");
    return 1;
  }
  CThreadProcessFiles files(true, nullptr, nullptr);
  CThreadProcessCriteria criteria(true, [](int) {});
  CThreadProcessFolders folders(true, nullptr);
  files.Start();
  criteria.Start();
  folders.Start();
  // Holds plain pointers to the three workers, which must outlive the walks that are given them.
  const SScanTargets targets{&files, &folders, &criteria, nullptr};
  const std::string extensions = std::string(VideoExtensions) + ImageExtensions + AudioExtensions;

  const int64_t mediaId = AddRoot(*db, "Media", argv[1], extensions);
  auto start = Clock::now();
  (new CThreadAddFolder(argv[1], extensions, mediaId, true, false, targets, false, Settings(), true))->Start();
  double walkSeconds = 0, processSeconds = 0;
  // Called on each poll, this also timestamps the phases, with 0 meaning not reached yet. The walk
  // must have ended before empty queues count, since they can be empty while it is still finding
  // files. Processing ends when no file, item or folder is pending, and the wait itself only when
  // the criteria are done too. A run might give 1.20, 8.50 and 9.00 seconds.
  const bool done = Wait([&] {
    if (walkSeconds == 0 && !files.IsAddFolderRunning(mediaId)) walkSeconds = Seconds(start);
    if (walkSeconds == 0 || files.PendingCount() > 0 || helper->GetUnprocessedItemsCount() > 0 ||
        helper->GetProcessingFoldersCount() > 0)
      return false;
    if (processSeconds == 0) processSeconds = Seconds(start);
    return helper->GetCriteriaToProcessCount() == 0;
  }, 3600);
  // After a timeout, a phase that was never reached prints as 0.00.
  std::printf("scan_walk_seconds %.2f\nscan_processed_seconds %.2f\n", walkSeconds, processSeconds);
  std::printf("scan_seconds %.2f%s\n", Seconds(start), done ? "" : " (timed out)");
  std::printf("scan_files %lld\n", static_cast<long long>(Number(db->Handle(), "SELECT COUNT(*) FROM Files")));
  std::printf("scan_thumbnails %lld\n",
              static_cast<long long>(Number(db->Handle(), "SELECT COUNT(*) FROM Files WHERE ThumbnailID>0")));
  // Items still in the queue after the wait are reported as failed.
  std::printf("scan_failed %lld\n", static_cast<long long>(helper->GetItemsToProcessCount()));

  if (rewalkCount > 0) {
    // Built after the first scan has finished and before the clock is restarted, so neither adds
    // to the walk time. The checksum is taken after it and so includes the new rows.
    const int64_t rewalkId = MakeKnownTree(*db, home.Root() + "rewalk", rewalkCount);
    const std::string before = Checksum(db->Handle());
    CDBUpdateFolderSettings settings = Settings();
    start = Clock::now();
    (new CThreadAddFolder(home.Root() + "rewalk", ".mp3;", rewalkId, true, false, targets, true, settings, true))
        ->Start();
    // Waits for the walk alone, not for the processing of files it may have queued; the queue is
    // reported separately below. The result isn't used, so the figures are printed after a timeout
    // too.
    Wait([&] { return !files.IsAddFolderRunning(rewalkId); }, 600);
    std::printf("rewalk_files %d\nrewalk_seconds %.3f\n", rewalkCount, Seconds(start));
    std::printf("rewalk_library_unchanged %s\n", before == Checksum(db->Handle()) ? "yes" : "no");
    std::printf("rewalk_files_queued %zu\n", files.PendingCount());
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux reports ru_maxrss in kilobytes, so 204800 prints as 200.0. It is the peak of the whole
  // process, covering the first scan, the tree preparation and the update walk.
  std::printf("peak_rss_mb %.1f\n", usage.ru_maxrss / 1024.0);
  criteria.Stop();
  return 0;
}
