// Browse and search figures on a synthetic library of 100,000 files (rows
// only): 60,000 music files in 60 artist folders of 1,000, 20,000 videos and
// 20,000 pictures in folders of 1,000, with natural-order titles, streams and
// metadata. Prints the median of repeated runs of each operation and the
// process's peak memory. The library lives in a private temporary folder,
// removed at the end unless VXM_BENCH_KEEP is set.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/db/DB.h"
#include "core/db/DBDevice.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBStatement.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBItemFolder.h"
#include "core/library/ItemTypes.h"
#include "kit/LogManager.h"
#include "bench/BenchLibrary.h"
#include "bench/BenchTempHome.h"

namespace {

using bench::CLibraryBuilder;


// Median milliseconds of `runs` calls (after one warm-up call).
double Median(int runs, const std::function<void()>& call) {
  call();
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    call();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
  return times[runs / 2];
}

void Print(const char* name, double ms, double targetMs) {
  std::printf("%-44s %10.4f ms   (target < %g ms)%s\n", name, ms, targetMs, ms < targetMs ? "" : "   MISSED");
}

struct SPage {
  CDB::FolderList containers;
  CDB::FileList files;
  uint32_t total = 0;
};

SPage Items(CDB& db, const char* id, uint32_t start, uint32_t count, const char* criteria = "") {
  SPage page;
  std::string upnpClass;
  db.GetItems(id, page.containers, page.files, page.total, start, count, nullptr, 0, upnpClass, criteria);
  return page;
}

int64_t Count(CDB& db, const char* sql, int64_t bound) {
  CDBStatement st(db.Handle(), sql);
  if (bound) st.BindInt64(1, bound);
  return st.Step() == SQLITE_ROW ? st.ColumnInt64(0) : -1;
}

}  // namespace

int main() {
  CLogManager::Instance().Configure("plist:.level=OFF;.handlers=ConsoleHandler;");
  CTempHome home;
  CDB* db = home.Ok() ? CDB::GetDB(true) : nullptr;
  if (!db || !db->IsOpen()) {
    std::fprintf(stderr, "cannot open a library database: %s\n", db ? db->OpenError().c_str() : "no folder");
    return 1;
  }
  const auto buildStart = std::chrono::steady_clock::now();
  const int64_t folder = CLibraryBuilder(*db).Build();
  std::printf("library: %lld files, built in %.1f s; folder of 1,000 files: %lld\n",
              static_cast<long long>(Count(*db, "SELECT COUNT(*) FROM Files", 0)),
              std::chrono::duration<double>(std::chrono::steady_clock::now() - buildStart).count(),
              static_cast<long long>(folder));

  const uint32_t music = Items(*db, "4", 0, 1).total;
  const char* artistSearch = "upnp:class derivedfrom \"object.item.audioItem\" and upnp:artist contains \"ist 12\"";
  const SPage found = Items(*db, "0", 0, 50, artistSearch);
  std::printf("all music: %u files; artist search: %u matches, %zu on the first page\n\n", music, found.total,
              found.files.size());

  constexpr int kRuns = 21;
  std::printf("100,000-file library (median of %d runs)\n", kRuns);
  Print("all music, 50-item page at offset 0", Median(kRuns, [&] { Items(*db, "4", 0, 50); }), 5);
  Print("all music, 50-item page in the middle", Median(kRuns, [&] { Items(*db, "4", music / 2, 50); }), 5);
  Print("all music, last 50-item page", Median(kRuns, [&] { Items(*db, "4", music - 50, 50); }), 5);
  // The default folder every client opens first, paged with its count.
  const int64_t allMusic = Count(*db, "SELECT ID FROM Folders WHERE Type=31 AND Path='15'", 0);
  auto folderPage = [&](uint32_t start) {
    CDB::FolderList folders;
    CDB::FileList files;
    uint32_t total = 0;
    db->GetItemsChildren(allMusic, folders, files, total, start, 50, nullptr);
  };
  Print("All Music Files, 50-item page at offset 0", Median(kRuns, [&] { folderPage(0); }), 5);
  Print("All Music Files, 50-item page in the middle", Median(kRuns, [&] { folderPage(music / 2); }), 5);
  Print("All Music Files, last 50-item page", Median(kRuns, [&] { folderPage(music - 50); }), 5);
  // A commit ends what was kept: the next page is read from SQLite again.
  auto commit = [&] {
    CDBFuncs::SQLExecute(db->Handle(), "UPDATE Files SET PlayCount=COALESCE(PlayCount,0)+1 WHERE ID=30000");
  };
  std::printf("%-44s %10.4f ms   (no target)\n", "a commit", Median(kRuns, commit));
  for (const uint32_t start : {0u, 950u, music / 2}) {
    const std::string name = "a commit and All Music Files from " + std::to_string(start);
    std::printf("%-44s %10.4f ms   (no target)\n", name.c_str(), Median(kRuns, [&] {
                  commit();
                  folderPage(start);
                }));
  }
  Print("all music, COUNT", Median(kRuns, [&] { Count(*db, "SELECT COUNT(ID) FROM Files WHERE Files.Type=10", 0); }), 50);
  std::unique_ptr<CDBItemFile> file;
  Print("one file with streams and metadata", Median(201, [&] { file.reset(); db->GetItemFile(int64_t{30000}, file); }), 1);
  // The scanner's question for every file it meets.
  const std::string path = db->GetItemFile(int64_t{30000}, file) && file ? file->Path : std::string();
  Print("one file by path", Median(201, [&] { file.reset(); db->GetItemFile(std::string_view(path), file); }), 0.05);
  if (!file || file->ID != 30000) std::printf("   (the look-up by path did not find file 30000)\n");
  Print("artist substring search, first 50", Median(kRuns, [&] { Items(*db, "0", 0, 50, artistSearch); }), 50);

  Print("artists (metadata value containers), all", Median(kRuns, [&] { Items(*db, "6", 0, 0); }), 50);

  std::printf("\nfolder of 1,000 files (median of 201 runs)\n");
  Print("50-item page (count and page)", Median(201, [&] {
          CDB::FolderList folders;
          CDB::FileList files;
          uint32_t total = 0;
          db->GetItemsChildren(folder, folders, files, total, 0, 50, nullptr);
        }), 0.2);
  Print("50-item page of files alone", Median(201, [&] {
          CDB::FileList files;
          db->GetItemsFiles(folder, files, 0, 50, nullptr, false);
        }), 0.2);
  CDBDevice limited;
  limited.DeviceRating = 3;
  Print("50-item page under a parental limit", Median(201, [&] {
          CDB::FolderList folders;
          CDB::FileList files;
          uint32_t total = 0;
          db->GetItemsChildren(folder, folders, files, total, 0, 50, &limited);
        }), 0.2);
  Print("COUNT", Median(201, [&] {
          Count(*db, "SELECT COUNT(ID) FROM Folders WHERE ParentID=?1 UNION ALL SELECT COUNT(ROWID) FROM "
                "FilesToFolders WHERE FolderID=?1", folder);
        }), 0.1);

  // The server closes a request thread's connections when the request ends.
  std::printf("%-44s %10.4f ms   (no target)\n", "new connection and first folder load", Median(51, [&] {
                CDB::CloseDB(false);
                std::unique_ptr<CDBItemFolder> root;
                CDB::GetDB(true)->GetItemFolder(folder, root, false, nullptr);
              }));
  db = CDB::GetDB(true);

  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("\n%-44s %10.1f MB   (target < 150 MB)\n", "peak memory (max RSS)", usage.ru_maxrss / 1024.0);
  CDB::CloseDB(true);
  return 0;
}
