// The manager's item list on a folder of 10,000 files (each with an audio
// stream, an artist and an album), drawn offscreen: the fill (PopulateView
// and the first paint), the heap it holds, sorting by title, and the fill's
// own "PopulateView: ... ms" log line. Prints the median of repeated runs.
// The library lives in a private temporary folder.
#include <malloc.h>

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchTempHome.h"
#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBItemFolder.h"
#include "kit/LogManager.h"
#include "manager/views/ItemTreeLink.h"
#include "manager/views/VexmiraMediaView.h"

namespace {

constexpr int kFiles = 10000;

// Bytes in use in the malloc arenas, as a signed number so that a difference of two readings may
// be negative.
long long HeapBytes() { return static_cast<long long>(mallinfo2().uordblks); }

// Needs at least one run. nth_element puts just the middle value in its place, which is enough
// here: of 7 runs, index 3 is the fourth fastest.
double Median(int runs, const std::function<void()>& call) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer timer;
    timer.start();
    call();
    times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
  return times[runs / 2];
}

// A value equal to the target counts as missed. The mark is only printed and does not change the
// exit code.
void Print(const char* name, double value, const char* unit, double target) {
  std::printf("%-46s %10.1f %s   (target < %g %s)%s\n", name, value, unit, target, unit,
              value < target ? "" : "   MISSED");
  std::fflush(stdout);
}

// Gives the view the link it needs without a real folder tree: it answers which folder is selected
// and can refill the view, while the other calls do nothing.
class CBenchTree : public IItemTreeLink {
public:
  // Loads the selected folder afresh and lends it to the view; the object is destroyed when this
  // call returns. Does nothing while View is still null.
  void RefreshView() override {
    std::unique_ptr<CDBItemFolder> folder;
    if (View && CDB::GetDB(false)->GetItemFolder(Selected, folder, true, nullptr) && folder)
      View->PopulateView(folder.get());
  }
  int64_t SelectedFolderId() const override { return Selected; }
  void SetFolderCounts(int64_t, int32_t, int32_t) override {}
  void SetFolderParental(int64_t, int) override {}
  void SelectFolder(int64_t) override {}
  bool DeleteFolder(int64_t, bool, bool, bool) override { return false; }
  void RemoveEmptyGeneratedFolders() override {}
  void StartFolderUpdate(const CDBItemFolder&, const CDBUpdateFolderSettings&) override {}
  void StartDragTimer() override {}
  void StopDragTimer() override {}
  void UpdateFolderItem(const CDBItemFolder&) override {}
  int64_t MetadataTreeRootId(const CDBItemFolder&) const override { return 0; }
  CVexmiraMediaView* View = nullptr;
  int64_t Selected = 0;
};

int64_t AddBigFolder(CDB& db) {
  const int64_t folder = db.InsertFolder(32, db.GetFolderIDBySubtype(3), 0, 19, true, "Big", "", 4, 0, 0, "/big/");
  // One transaction around all the inserts, since SQLite would otherwise commit for every
  // statement, which is far slower.
  CDBFuncs::SQLExecute(db.Handle(), "BEGIN IMMEDIATE TRANSACTION");
  for (int i = 0; i < kFiles; ++i) {
    CDBItemFile file;
    file.Type = 10;
    // 7919 shares no factor with 10,000, so each number from 1 to 10,000 appears once, out of
    // order: i = 1 gives 7920, i = 2 gives 5839. Sorting by title thus has real work to do.
    file.Title = file.SortTitle = "Track " + std::to_string((i * 7919) % kFiles + 1);
    file.Path = "/big/" + std::to_string(i + 1) + ".mp3";
    file.FileName = std::to_string(i + 1) + ".mp3";
    file.FileSize = 4000000 + i;
    file.Duration = 200000000;
    file.Bitrate = 320000;
    file.ContainerName = "mp3";
    // Twelve files to an album and, below, a hundred to an artist, so neighbouring rows share
    // values: file 250 is in "Album 20" by "Artist 2".
    file.AlbumName = "Album " + std::to_string(i / 12);
    auto stream = std::make_unique<CDBStream>();
    stream->Type = 10;
    stream->Codec = "mp3";
    stream->Channels = 2;
    stream->Samplerate = 44100;
    file.AudioStreams.push_back(std::move(stream));
    auto artist = std::make_unique<CDBMetadata>();
    artist->Data = "Artist " + std::to_string(i / 100);
    file.Artists.push_back(std::move(artist));
    db.AddFile(file, folder);
  }
  CDBFuncs::SQLExecute(db.Handle(), "COMMIT");
  return folder;
}

}  // namespace

int main(int argc, char** argv) {
  // Has to precede QApplication, which picks its platform when constructed. A value already set is
  // kept.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  CLogManager::Instance().Configure("plist:.level=OFF;.handlers=ConsoleHandler;");
  CTempHome home;
  const std::string config = home.Root() + "config";
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  QApplication qt(argc, argv);
  // Without a working temporary home no database is opened at all.
  CDB* db = home.Ok() ? CDB::GetDB(false) : nullptr;
  if (!db || !db->IsOpen()) {
    std::fprintf(stderr, "cannot open a library database\n");
    return 1;
  }
  CBenchTree tree;
  // Filled before the view exists, so the link can name the folder as soon as the view asks.
  tree.Selected = AddBigFolder(*db);
  {
    CVexmiraMediaView view(nullptr, &tree);
    tree.View = &view;
    view.resize(1400, 800);
    view.show();
    // Lets the pending show and layout events run first, which keeps their allocations out of the
    // heap baseline.
    QApplication::processEvents();
    const long long before = HeapBytes();
    auto fill = [&] {
      view.PopulateView();
      // grab() renders the widget at once, so the painting falls inside the measured time instead
      // of waiting for the event loop.
      view.grab();
    };
    // This first fill serves the heap figure alone; the timed fills below replace a list that is
    // already full.
    fill();
    const long long held = HeapBytes() - before;
    Print("list a folder of 10,000 files (fill + paint)", Median(7, fill), "ms", 300);
    Print("  heap the filled list holds", static_cast<double>(held) / (1024.0 * 1024.0), "MB", 60);
    int turn = 0;
    Print("sort it by title", Median(7, [&] {
            // `turn` flips the direction on each call, starting with ascending, so no run sorts a
            // list already in the wanted order.
            view.SortBy(1, turn++ % 2 ? CVexmiraMediaView::ESort::kDescending : CVexmiraMediaView::ESort::kAscending);
          }),
          "ms", 100);
    view.SortBy(-1, CVexmiraMediaView::ESort::kNone);
    // The fill's own timing line, as the manager logs it.
    CLogManager::Instance().Configure("plist:.level=OFF;.handlers=ConsoleHandler;VXMM.level=INFO;");
    view.PopulateView();
    CLogManager::Instance().Configure("plist:.level=OFF;.handlers=ConsoleHandler;");
  }
  // Comes after the inner block, whose end destroys the view, so the database outlives it.
  CDB::CloseDB(true);
  return 0;
}
