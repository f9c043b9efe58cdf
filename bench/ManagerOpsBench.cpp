// The manager's heaviest reads: the folder tree's first fill on 5,000 and
// 20,000 folders and the children of a folder of 10,000 files, on a library
// stored by the library's own code. Prints the median of repeated runs and
// the memory the results hold (per folder and per file, at two sizes, so
// that growth with the rows shows). The library lives in a private temporary
// folder, removed at the end unless VXM_BENCH_KEEP is set.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchTempHome.h"
#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBStatement.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBItemFolder.h"
#include "core/library/ItemTypes.h"
#include "kit/LogManager.h"

namespace {

constexpr int kBigFolderFiles = 10000;
constexpr int kSubfolders = 99;  // per top folder

// Bytes of the heap in use.
long long HeapBytes() { return static_cast<long long>(mallinfo2().uordblks); }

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

void Print(const std::string& name, double ms, double targetMs) {
  std::printf("%-52s %10.2f ms   (target < %g ms)%s\n", name.c_str(), ms, targetMs,
              ms < targetMs ? "" : "   MISSED");
}

// The folder of 10,000 files (each with an audio stream, an artist and an album).
int64_t AddBigFolder(CDB& db, int64_t parent) {
  const int64_t folder = db.InsertFolder(vxm::kTypeDiskFolder, parent, 0, 19, true, "Big", "", 4, 0, 0, "/big/");
  for (int i = 0; i < kBigFolderFiles; ++i) {
    CDBItemFile file;
    file.Type = vxm::kTypeMusic;
    file.Title = file.SortTitle = "Track " + std::to_string(i + 1);
    file.Path = "/big/" + std::to_string(i + 1) + ".mp3";
    file.FileName = std::to_string(i + 1) + ".mp3";
    file.FileSize = 4000000;
    file.Duration = 200000000;
    file.ContainerName = "mp3";
    file.AlbumName = "Album " + std::to_string(i / 12);
    auto stream = std::make_unique<CDBStream>();
    stream->Type = vxm::kTypeMusic;
    stream->Codec = "mp3";
    file.AudioStreams.push_back(std::move(stream));
    auto artist = std::make_unique<CDBMetadata>();
    artist->Data = "Artist " + std::to_string(i / 100);
    file.Artists.push_back(std::move(artist));
    db.AddFile(file, folder);
  }
  return folder;
}

// Top folders of kSubfolders subfolders each until `total` folders exist below
// the root; each subfolder links one file of the big folder. The new count.
int AddFolders(CDB& db, int64_t parent, int have, int total) {
  int made = have;
  for (int top = have / (kSubfolders + 1); made < total; ++top) {
    const std::string path = "/tree/" + std::to_string(top) + "/";
    const int64_t id = db.InsertFolder(vxm::kTypeDiskFolder, parent, top, 19, true, "Top " + std::to_string(top), "",
                                       4, 0, 0, path);
    ++made;
    for (int sub = 0; sub < kSubfolders && made < total; ++sub, ++made) {
      const int64_t child = db.InsertFolder(vxm::kTypeDiskFolder, id, sub, 19, true, "Sub " + std::to_string(sub),
                                            "", 5, 0, 0, path + std::to_string(sub) + "/");
      db.AddFileToFolder(1 + (made % kBigFolderFiles), child);
    }
  }
  return made;
}

void MeasureTree(CDB& db, int folders) {
  Print("folder tree of " + std::to_string(folders) + " folders", Median(9, [&] {
          CDB::FolderTree tree;
          int counter = 0;
          db.GetFolderTree(tree, counter);
        }),
        100);
  // The flat dynamic folders count with their own statements over the files:
  // that share grows with the library's files, not with its folders.
  CDB::FolderList dynamic;
  db.GetDynamicFolders(dynamic);
  int flat = 0;
  for (const auto& folder : dynamic) flat += folder->Subtype == 6;
  std::printf("%-52s %10.2f ms   (%d flat dynamic folders over %d files)\n", "  of which the dynamic folders' counts",
              Median(9, [&] {
                for (auto& folder : dynamic)
                  if (folder->Subtype == 6) db.GetItemChildrenCount(*folder, nullptr);
              }),
              flat, kBigFolderFiles);
  const long long before = HeapBytes();
  CDB::FolderTree tree;
  int counter = 0;
  db.GetFolderTree(tree, counter);
  const long long held = HeapBytes() - before;
  std::printf("%-52s %10.0f bytes per folder (%d folders read)\n", "  memory the tree holds", 
              static_cast<double>(held) / counter, counter);
}

}  // namespace

int main() {
  CLogManager::Instance().Configure("plist:.level=OFF;.handlers=ConsoleHandler;");
  CTempHome home;
  CDB* db = home.Ok() ? CDB::GetDB(false) : nullptr;
  if (!db || !db->IsOpen()) {
    std::fprintf(stderr, "cannot open a library database: %s\n", db ? db->OpenError().c_str() : "no folder");
    return 1;
  }
  const auto buildStart = std::chrono::steady_clock::now();
  const int64_t root = db->GetFolderIDBySubtype(3);
  const int existing = static_cast<int>([&] {
    CDBStatement st(db->Handle(), "SELECT COUNT(*) FROM Folders WHERE ParentID>0");
    return st.Step() == SQLITE_ROW ? st.ColumnInt64(0) : 0;
  }());
  CDBFuncs::SQLExecute(db->Handle(), "BEGIN IMMEDIATE TRANSACTION");
  const int64_t big = AddBigFolder(*db, root);
  int folders = AddFolders(*db, root, existing + 1, 5000);
  CDBFuncs::SQLExecute(db->Handle(), "END TRANSACTION");
  CDBFuncs::SQLExecute(db->Handle(), "ANALYZE");
  std::printf("library: %d files, %d folders, built in %.1f s\n\n", kBigFolderFiles, folders,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - buildStart).count());

  std::printf("median of 9 runs\n");
  MeasureTree(*db, folders);
  CDBFuncs::SQLExecute(db->Handle(), "BEGIN IMMEDIATE TRANSACTION");
  folders = AddFolders(*db, root, folders, 20000);
  CDBFuncs::SQLExecute(db->Handle(), "END TRANSACTION");
  CDBFuncs::SQLExecute(db->Handle(), "ANALYZE");
  MeasureTree(*db, folders);

  {
    const auto start = std::chrono::steady_clock::now();
    CDB::FolderList subfolders;
    CDB::FileList files;
    uint32_t count = 0;
    db->GetItemsChildren(big, subfolders, files, count);
    Print("children of a folder of 10,000 files, first call",
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(), 100);
  }
  Print("children of a folder of 10,000 files, again", Median(9, [&] {
          CDB::FolderList subfolders;
          CDB::FileList files;
          uint32_t count = 0;
          db->GetItemsChildren(big, subfolders, files, count);
        }),
        100);
  const long long before = HeapBytes();
  CDB::FolderList subfolders;
  CDB::FileList files;
  uint32_t count = 0;
  db->GetItemsChildren(big, subfolders, files, count);
  std::printf("%-52s %10.0f bytes per file (%zu files read)\n", "  memory the list holds",
              static_cast<double>(HeapBytes() - before) / static_cast<double>(files.size()), files.size());
  std::printf("\npeak resident memory: %.1f MB\n", [] {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0.0;
  }());
  return 0;
}
