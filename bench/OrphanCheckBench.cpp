// The orphan check's queueing on a library of 100,000 files: every file read
// from the library one row at a time and handed to the file and criteria
// queues (whose threads do not run, so everything queued stays in memory, the
// worst case). Prints the time, the heap and resident-memory growth, and for
// comparison the heap the former whole-library load held. The library lives
// in a private temporary folder, removed at the end unless VXM_BENCH_KEEP is set.
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "bench/BenchTempHome.h"
#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBHelper.h"
#include "core/db/DBStatement.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBItemFolder.h"
#include "core/scan/ThreadProcessCriteria.h"
#include "core/scan/ThreadProcessFiles.h"
#include "kit/LogManager.h"
#include "manager/shell/LibraryWorkers.h"

namespace {

constexpr int kFiles = 100000;
constexpr double kTargetSeconds = 10.0;
constexpr double kTargetGrowthMb = 50.0;

long long HeapBytes() { return static_cast<long long>(mallinfo2().uordblks); }

// Resident memory from /proc (kB).
long long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long long value = 0;
  while (status >> key) {
    if (key == "VmRSS:") {
      status >> value;
      return value;
    }
  }
  return 0;
}

double Mb(long long bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

bool BuildLibrary(CDB& db) {
  if (CDBFuncs::SQLExecute(db.Handle(), "BEGIN IMMEDIATE TRANSACTION") != SQLITE_DONE) return false;
  CDBStatement insert(db.Handle(),
                      "INSERT INTO Files (Type,Subtype,Path,Title,SortTitle,FileName,Duration) "
                      "VALUES(?1,0,?2,?3,?3,?4,?5)");
  for (int i = 0; i < kFiles; ++i) {
    const int type = 10 + i % 3;
    const std::string name = "Track " + std::to_string(i + 1) + (type == 10 ? ".mp3" : type == 11 ? ".mkv" : ".jpg");
    insert.Reset();
    insert.BindInt(1, type);
    insert.BindText(2, "/media/Folder " + std::to_string(i / 1000 + 1) + "/" + name);
    insert.BindText(3, name);
    insert.BindText(4, name);
    insert.BindInt64(5, 1000LL * (60 + i % 3600));
    if (insert.Step() != SQLITE_DONE) return false;
  }
  return CDBFuncs::SQLExecute(db.Handle(), "COMMIT") == SQLITE_DONE;
}

}  // namespace

int main() {
  CTempHome home;
  CLogManager::Instance().Configure("plist:.handlers=;.level=OFF");
  CDB* db = CDB::GetDB(false);
  if (!db || !db->IsOpen() || !CDBHelper::GetDB(false)->IsOpen() || !BuildLibrary(*db)) {
    std::fprintf(stderr, "the library was not made\n");
    return 1;
  }
  std::printf("Library: %d files\n", kFiles);

  long long heapBefore = HeapBytes();
  {
    CDB::FolderList folders;
    CDB::FileList files;
    db->GetOrphanCheckItems(folders, files);
    std::printf("%-52s %10.1f MB   (for comparison)\n", "whole-library load held", Mb(HeapBytes() - heapBefore));
  }
  malloc_trim(0);

  CThreadProcessFiles files(false, nullptr, nullptr);
  CThreadProcessCriteria criteria(false);
  CLibraryWorkers workers;
  workers.files = &files;
  workers.criteria = &criteria;
  heapBefore = HeapBytes();
  const long long rssBefore = ResidentKb();
  const auto start = std::chrono::steady_clock::now();
  int64_t queued = 0;
  // On a thread of its own, as the manager runs it.
  std::thread worker([&] { queued = QueueOrphanCheck(workers); });
  worker.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double heapMb = Mb(HeapBytes() - heapBefore);
  const double rssMb = static_cast<double>(ResidentKb() - rssBefore) / 1024.0;
  std::printf("%-52s %10lld\n", "files queued", static_cast<long long>(queued));
  std::printf("%-52s %10.2f s    (target < %g s)%s\n", "orphan check queueing", seconds, kTargetSeconds,
              seconds < kTargetSeconds ? "" : "   MISSED");
  std::printf("%-52s %10.1f MB   (target < %g MB)%s\n", "heap growth (everything queued held in memory)", heapMb,
              kTargetGrowthMb, heapMb < kTargetGrowthMb ? "" : "   MISSED");
  std::printf("%-52s %10.1f MB   (target < %g MB)%s\n", "resident memory growth", rssMb, kTargetGrowthMb,
              rssMb < kTargetGrowthMb ? "" : "   MISSED");
  const bool ok = queued == kFiles && seconds < kTargetSeconds && heapMb < kTargetGrowthMb && rssMb < kTargetGrowthMb;
  files.TakePending();
  criteria.TakePending();
  CDBFuncs::ResetForTest();
  return ok ? 0 : 1;
}
