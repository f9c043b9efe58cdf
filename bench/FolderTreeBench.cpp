// The folder tree view on a library of 20,000 folders: its first fill (the
// read, the model and the sort of every parent's children) and one change
// signal from the scanning threads (a folder created under a shown parent,
// and a folder changed), which must touch only that branch; each includes
// the view's layout and paint (offscreen). Prints medians
// and the model signals each change gave. Runs offscreen; the library lives
// in a private temporary folder.
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchTempHome.h"
#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBHelper.h"
#include "core/db/DBStatement.h"
#include "kit/LogManager.h"
#include "manager/views/VexmiraMediaTreeView.h"

namespace {

constexpr int kFolders = 20000;
constexpr int kSubfolders = 99;  // per top folder

double Median(int runs, const std::function<void()>& call) {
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
  std::printf("%-56s %10.2f ms   (target < %g ms)%s\n", name.c_str(), ms, targetMs, ms < targetMs ? "" : "   MISSED");
}

// Top folders of kSubfolders subfolders under `parent` until `total` folders exist; the first top folder.
int64_t AddFolders(CDB& db, int64_t parent, int have, int total) {
  int64_t first = 0;
  int made = have;
  for (int top = 0; made < total; ++top) {
    const std::string path = "/tree/" + std::to_string(top) + "/";
    const int64_t id = db.InsertFolder(32, parent, 0, 19, true, "Top " + std::to_string(top), "", 4, 0, 0, path);
    if (!first) first = id;
    ++made;
    for (int sub = 0; sub < kSubfolders && made < total; ++sub, ++made)
      db.InsertFolder(32, id, 0, 19, true, "Sub " + std::to_string(sub), "", 5, 0, 0, path + std::to_string(sub) + "/");
  }
  return first;
}

int64_t Count(CDBConnection& db, const char* sql) {
  CDBStatement st(db.Handle(), sql);
  return st.Step() == SQLITE_ROW ? st.ColumnInt64(0) : 0;
}

// Counts what the model tells its views.
struct CSignals {
  int resets = 0;
  int layouts = 0;
  int inserted = 0;
  int changed = 0;
  void Watch(CFolderTreeModel& model) {
    QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { ++resets; });
    QObject::connect(&model, &QAbstractItemModel::layoutChanged, [this] { ++layouts; });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [this] { ++inserted; });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [this] { ++changed; });
  }
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  CLogManager::Instance().Configure("plist:.level=OFF;.handlers=ConsoleHandler;");
  CTempHome home;
  QApplication qt(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  CDB* db = home.Ok() ? CDB::GetDB(false) : nullptr;
  CDBHelper* helper = home.Ok() ? CDBHelper::GetDB(false) : nullptr;
  if (!db || !db->IsOpen() || !helper || !helper->IsOpen()) {
    std::fprintf(stderr, "cannot open the library databases\n");
    return 1;
  }
  const int64_t music = db->GetFolderIDBySubtype(3);
  const int existing = static_cast<int>(Count(*db, "SELECT COUNT(*) FROM Folders WHERE ParentID>0"));
  CDBFuncs::SQLExecute(db->Handle(), "BEGIN IMMEDIATE TRANSACTION");
  const int64_t firstTop = AddFolders(*db, music, existing, kFolders);
  CDBFuncs::SQLExecute(db->Handle(), "END TRANSACTION");
  CDBFuncs::SQLExecute(db->Handle(), "ANALYZE");
  std::printf("library: %lld folders below the root\n\nmedian of 5 runs\n",
              static_cast<long long>(Count(*db, "SELECT COUNT(*) FROM Folders WHERE ParentID>0")));

  Print("first fill of the tree (read, model, sort, first paint)", Median(5, [] {
          CVexmiraMediaTreeView tree;
          tree.resize(300, 800);
          tree.show();
          tree.InitialPopulate();
          QApplication::processEvents();
        }),
        500);

  // The tree's own account of its first fill.
  auto log = std::make_shared<CLogCaptureHandler>();
  CLogManager::Instance().AddHandler(log);
  CLogManager::VXMM().SetLevel(LOG_FINE);
  CVexmiraMediaTreeView tree;
  tree.resize(300, 800);
  tree.show();
  tree.InitialPopulate();
  CLogManager::VXMM().SetLevel(LOG_OFF);
  CLogManager::Instance().RemoveHandler(log);
  for (const CLogRecord& record : log->Records())
    if (record.message.rfind("End: ", 0) == 0) std::printf("  the tree logged: %s\n", record.message.c_str());
  tree.SelectFolder(firstTop);  // the changed branch is expanded and sorted
  QApplication::processEvents();
  CSignals seen;
  seen.Watch(tree.Model());
  int made = 0;
  std::printf("median of 9 runs\n");
  Print("change signal: a folder created under a shown folder", Median(9, [&] {
          const std::string title = "New " + std::to_string(++made);
          const int64_t id = db->InsertFolder(32, firstTop, 0, 19, true, title, "", 5, 0, 0, "/tree/" + title + "/");
          helper->AddFolderToProcess(id, title, firstTop, 1);
          tree.OnMsgUpdateFolders();
          QApplication::processEvents();  // the view's layout and paint
        }),
        20);
  std::printf("  model signals for 9 changes: %d resets, %d layout changes, %d row insertions\n", seen.resets,
              seen.layouts, seen.inserted);
  seen = CSignals();
  Print("change signal: a folder changed", Median(9, [&] {
          helper->AddFolderToProcess(firstTop + 1, "Sub 0", firstTop, 3);
          tree.OnMsgUpdateFolders();
          QApplication::processEvents();
        }),
        20);
  std::printf("  model signals for 9 changes: %d resets, %d layout changes (its siblings), %d data changes\n",
              seen.resets, seen.layouts, seen.changed);
  std::printf("rows left in the queue: %lld, folders shown: %zu\n",
              static_cast<long long>(Count(*helper, "SELECT COUNT(*) FROM FoldersToProcess")), tree.Model().Count());
  return 0;
}
