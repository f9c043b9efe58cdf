// The folder tree on a real library: the first fill, the scanning threads'
// folder rows applied in any order, Back and Up, unique titles, the drop
// rules and drops, the Add commands and Delete with each answer, and a disk
// folder walked by the real scanning threads.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QMenu>
#include <QMimeData>
#include <QThread>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBHelper.h"
#include "core/db/DBStatement.h"
#include "core/library/DBCriteria.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBMetadata.h"
#include "core/scan/ThreadProcessCriteria.h"
#include "core/scan/ThreadProcessFiles.h"
#include "core/scan/ThreadProcessFolders.h"
#include "core/scan/ThreadWatchMutex.h"
#include "manager/FakeViews.h"
#include "manager/ManagerTestEnv.h"
#include "manager/shell/CommandIds.h"
#include "manager/shell/CommandRegistry.h"
#include "manager/shell/GUIFuncs.h"
#include "manager/shell/MainFrame.h"
#include "manager/shell/Msg.h"
#include "manager/shell/PlaceholderViews.h"
#include "manager/shell/WindowNotifier.h"
#include "manager/views/FolderDialogs.h"
#include "manager/views/FolderScanning.h"
#include "manager/views/VexmiraMediaTreeView.h"
#include "support/MediaFixtures.h"

namespace {

using namespace vxm::cmd;

// Answers the dialogs from a few fields and counts what was asked.
class CScriptedDialogs : public IFolderDialogs {
 public:
  // Returning true stands for OK. The title "Clips" is what the disk folder test looks for in the
  // library afterwards; DiskPath must be set before the command runs.
  bool DiskFolder(QWidget*, CDBItemFolder& folder, CDiskFolderChoice& choice) override {
    folder.Type = 32;
    folder.Subtype = 4;
    folder.Title = folder.SortTitle = "Clips";
    folder.Path = DiskPath;
    choice.folders = QString::fromStdString(DiskPath);
    return true;
  }
  // Sets extensionsChanged as well as changed, which is what leads the tree to ask about a reload.
  // The ".wav;" set here has to turn up in the recorded walk.
  bool DiskFolderProperties(QWidget*, CDBItemFolder& folder, CFolderEditFlags& flags) override {
    folder.Title = folder.SortTitle = "Renamed";
    folder.FileExtensions = ".wav;";
    flags.changed = flags.extensionsChanged = true;
    return true;
  }
  // False with the folder untouched is the answer of a dialog in which nothing was accepted. The
  // other methods below that return false work the same way.
  bool UpdateFolderSettings(QWidget*, CDBItemFolder&, CDBUpdateFolderSettings&) override { return false; }
  bool Playlist(QWidget*, CDBItemFolder&, CFolderEditFlags&) override { return false; }
  // The path goes back through its own parameter, not through the folder. Subtype is left alone,
  // so the 15 that the test later reads from the library does not come from this dialog.
  bool ExternalPlaylist(QWidget*, CDBItemFolder& folder, QString& path, CFolderEditFlags& flags) override {
    folder.Type = 33;
    folder.Title = folder.SortTitle = "Party";
    path = PlaylistPath;
    flags.changed = true;
    return true;
  }
  bool DynamicPlaylist(QWidget*, EDynamicKind, CDBItemFolder&, CFolderEditFlags&) override { return false; }
  bool PredefinedPlaylist(QWidget*, int64_t, CPredefinedChoice&) override { return false; }
  bool AddFile(QWidget*, std::vector<std::unique_ptr<CDBItemFile>>&) override { return false; }
  bool OnlineUrl(QWidget*, CDBItemFile&) override { return false; }
  std::string DiskPath;
  QString PlaylistPath;
};

// Scanning without threads: counts the imports asked for.
class CRecordingScanning : public CFolderScanning {
 public:
  // Keeps just the path and the folder, in call order. Nothing is opened, so a test may name a
  // playlist that does not exist on disk.
  void StartExternalPlaylist(const std::string& path, int64_t folderId, bool, const CDBUpdateFolderSettings&,
                             int) override {
    Imports.push_back({path, folderId});
  }
  void StartAddFolder(const std::string&, const std::string& extensions, int64_t folderId, bool countOnly, bool update,
                      const CDBUpdateFolderSettings&, bool) override {
    // Count-only requests are left out, so Walks can be compared as a whole with the walks a test
    // expects to bring files in.
    if (!countOnly) Walks.push_back({extensions, folderId, update});
  }
  std::vector<std::pair<std::string, int64_t>> Imports;
  struct CWalk {
    std::string extensions;
    int64_t folderId;
    bool update;
    // Compares all three members, which lets EXPECT_EQ compare whole vectors of walks.
    bool operator==(const CWalk&) const = default;
  };
  std::vector<CWalk> Walks;
};

// Handles events until `done` holds or `ms` passed; true when it holds.
bool WaitUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  // The condition is tested before the clock, so one that holds already returns true at once, and
  // work done by the last round of events is still seen.
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    // Messages posted to the tree by other threads are handled on this thread, so a plain sleep
    // would never let their effect show. The short sleep after it leaves the worker threads time
    // to run.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
  return true;
}

// Tests store their folders first and call Tree() afterwards, because the tree reads the library
// in InitialPopulate. A folder inserted later is unknown to the tree until a change message or
// AddFolderItem brings it in.
class CFolderTreeViewTest : public CManagerTestEnv {
 protected:
  void SetUp() override {
    CManagerTestEnv::SetUp();
    CDBFuncs::ResetForTest();
    m_db = CDB::GetDB(false);
    // A fatal failure in SetUp keeps the test body from running, so the tests use m_db and
    // m_helper without checking them for null.
    ASSERT_TRUE(m_db && m_db->IsOpen());
    m_helper = CDBHelper::GetDB(false);
    ASSERT_TRUE(m_helper && m_helper->IsOpen());
  }
  void TearDown() override {
    // The view goes before the database state is reset, so its destructor still finds the library
    // it was filled from.
    m_tree.reset();
    m_tester.reset();
    CDBFuncs::ResetForTest();
    CManagerTestEnv::TearDown();
  }
  // Builds a new view on each call and destroys the one before, so a reference from an earlier
  // call must not be used again. Without an argument the recording scanner takes the requests.
  CVexmiraMediaTreeView& Tree(IFolderScanning* scanning = nullptr) {
    m_tree = std::make_unique<CVexmiraMediaTreeView>(nullptr,
                                                     CFolderTreeServices{&Dialogs, scanning ? scanning : &Scanning});
    // Attached before the first fill, so the rows inserted by InitialPopulate are checked too. In
    // Fatal mode a broken model rule aborts the test program instead of failing one test.
    m_tester = std::make_unique<QAbstractItemModelTester>(&m_tree->Model(),
                                                          QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_TRUE(m_tree->InitialPopulate());
    return *m_tree;
  }
  // Returns the first column of the first row, or -1 when there is no row or the step fails.
  // Looking up an ID that is missing therefore fails a check for greater than 0. Pass m_helper for
  // FoldersToProcess, which is kept on the helper connection.
  int64_t Number(const std::string& sql, CDBConnection* on = nullptr) {
    CDBStatement st((on ? on : m_db)->Handle(), sql.c_str());
    return st.Step() == SQLITE_ROW ? st.ColumnInt64(0) : -1;
  }
  void Exec(const std::string& sql) {
    // SQLITE_DONE is the result of a statement that gives no rows, so this is not for SELECT. A
    // failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(CDBFuncs::SQLExecute(m_db->Handle(), sql.c_str()), SQLITE_DONE) << sql;
  }
  // Writes straight to the library and tells the tree nothing. The 0 after the parent is the
  // folder's order and 19 its SortAttribute; tests that need another order or sorting call
  // InsertFolder themselves.
  int64_t Folder(int type, int64_t parent, const std::string& title, int subtype = 0, int parental = 0) {
    const int64_t id = m_db->InsertFolder(type, parent, 0, 19, true, title, "", subtype, 0, 0, "");
    EXPECT_GT(id, 0) << title;
    if (parental) Exec("UPDATE Folders SET Parental=" + std::to_string(parental) + " WHERE ID=" + std::to_string(id));
    return id;
  }
  // Stores a file row linked to the folder; the path under /media/ is made up from the title and
  // nothing is created on disk.
  int64_t File(const std::string& title, int64_t folder, int parental = 0) {
    CDBItemFile file;
    file.Type = 10;
    file.Title = file.SortTitle = file.FileName = title;
    file.Path = "/media/" + title + ".mp3";
    file.Parental = parental;
    const int64_t id = m_db->AddFile(file, folder);
    EXPECT_GT(id, 0);
    // Makes the stored Parental the value asked for, whatever AddFile wrote, since the drop test
    // depends on it.
    Exec("UPDATE Files SET Parental=" + std::to_string(parental) + " WHERE ID=" + std::to_string(id));
    return id;
  }
  // Direct children only, in the order the tree holds them.
  static QStringList Titles(const CFolderTreeItem& entry) {
    QStringList titles;
    for (const auto& child : entry.Children) titles << child->Title;
    return titles;
  }
  // Asks the library, not the tree, so a move can be checked on both sides.
  int64_t ParentOf(int64_t id) { return Number("SELECT ParentID FROM Folders WHERE ID=" + std::to_string(id)); }

  // The tree keeps pointers to these two. They are declared before m_tree, and TearDown drops the
  // tree before they go.
  CScriptedDialogs Dialogs;
  CRecordingScanning Scanning;
  CDB* m_db = nullptr;
  CDBHelper* m_helper = nullptr;
  std::unique_ptr<CVexmiraMediaTreeView> m_tree;
  std::unique_ptr<QAbstractItemModelTester> m_tester;
};

TEST_F(CFolderTreeViewTest, DefaultTreeShowsTheRootSelectedAndExpandedWithTheMediaRoots) {
  CVexmiraMediaTreeView& tree = Tree();
  CFolderTreeItem* root = tree.Model().Root();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(tree.GetSelectedEntry(), root);
  EXPECT_TRUE(tree.isExpanded(tree.Model().IndexOf(root)));
  EXPECT_EQ(tree.Model().data(tree.Model().IndexOf(root), CFolderTreeModel::kImageRole).toInt(), 0);
  QStringList media;
  for (int subtype : {1, 2, 3}) {
    CFolderTreeItem* entry = tree.FindItem(m_db->GetFolderIDBySubtype(subtype));
    ASSERT_NE(entry, nullptr) << subtype;
    EXPECT_EQ(entry->Parent, root);
    // Subtypes 1, 2 and 3 give pictures 4, 5 and 6, the same numbers CFolderImagesTest expects for
    // these roots without a thumbnail.
    EXPECT_EQ(tree.Model().data(tree.Model().IndexOf(entry), CFolderTreeModel::kImageRole).toInt(), 3 + subtype);
    media << entry->Title;
  }
  // The root's children in natural title order, the media roots among them.
  QStringList sorted = Titles(*root);
  // Sorting a copy of the titles keeps the test free of what the default folders are called; only
  // their relative order counts.
  std::sort(sorted.begin(), sorted.end(),
            [](const QString& a, const QString& b) { return NaturalCompareNoCase(a, b) < 0; });
  EXPECT_EQ(Titles(*root), sorted);
  for (const QString& title : media) EXPECT_TRUE(Titles(*root).contains(title)) << title.toStdString();
  // The root's ParentID is -1, so this counts everything but the root. The model holds one item
  // more, while the log line gives the count without it.
  const int64_t total = Number("SELECT COUNT(*) FROM Folders WHERE ParentID>0");
  EXPECT_EQ(static_cast<int64_t>(tree.Model().Count()), total + 1);
  EXPECT_EQ(LogCount(", " + std::to_string(total) + " items ("), 1);
  // The selection made by the first fill already stands in the history, so Back has a place to
  // return to after the first click.
  EXPECT_EQ(tree.History(), std::vector<int64_t>{root->Folder->ID});
}

// A worker writes folder rows child first (and a change of a folder whose
// creation must wait), then the other kinds, and signals the tree once.
TEST_F(CFolderTreeViewTest, ScannerRowsInAnyOrderConvergeAndAreAllConsumed) {
  const int64_t music = m_db->GetFolderIDBySubtype(3);
  const int64_t gone = Folder(30, music, "Gone");
  // Type 31 with subtype 8 and no content: the row of kind 4 sent for it below makes the tree
  // check whether it is empty and remove it.
  const int64_t generated = Folder(31, music, "Empty Level", 8);
  CVexmiraMediaTreeView& tree = Tree();
  ASSERT_NE(tree.FindItem(gone), nullptr);
  ASSERT_NE(tree.FindItem(generated), nullptr);
  CWindowNotifier notifier(&tree);
  int64_t a = 0, b = 0, c = 0;
  std::thread worker([&] {
    CDB* db = CDB::GetDB(false);
    CDBHelper* helper = CDBHelper::GetDB(false);
    a = db->InsertFolder(32, music, 0, 19, true, "Artist", "", 5, 0, 0, "/m/a/");
    b = db->InsertFolder(32, a, 0, 19, true, "Album", "", 5, 0, 0, "/m/a/b/");
    c = db->InsertFolder(32, b, 0, 19, true, "Disc 1", "", 5, 0, 0, "/m/a/b/c/");
    // The last argument is the kind of change: 1 created, 2 removed, 3 changed, 4 check for
    // emptiness. Disc 1 comes first although its parent Album is not in the tree yet, so its
    // creation and the change after it must be held until Artist and then Album have been placed.
    helper->AddFolderToProcess(c, "Disc 1", b, 1);
    helper->AddFolderToProcess(c, "Disc 1", b, 3);
    helper->AddFolderToProcess(b, "Album", a, 1);
    helper->AddFolderToProcess(a, "Artist", music, 1);
    db->DeleteFolder(gone, false, false);
    helper->AddFolderToProcess(gone, "Gone", music, 2);
    // A removal of a folder the tree does not hold must still be consumed; left in the table, it
    // would keep the count from reaching 0.
    helper->AddFolderToProcess(987654, "Never shown", music, 2);
    helper->AddFolderToProcess(generated, "Empty Level", music, 4);
    // Created and removed again before the tree looked: its removal consumes its creation.
    const int64_t ghost = db->InsertFolder(30, music, 0, 19, true, "Ghost", "", 0, 0, 0, "");
    helper->AddFolderToProcess(ghost, "Ghost", music, 1);
    db->DeleteFolder(ghost, false, false);
    helper->AddFolderToProcess(ghost, "Ghost", music, 2);
    // Posted once and last, so every row is written by the time the tree handles the message.
    notifier.Post(CThreadWatchMutex::kMsgUpdateFolders);
  });
  // Post must not wait for the tree, because this thread handles no events while it sits in join.
  // After the join a, b and c can be read without a lock.
  worker.join();
  // The table becomes empty only when each row was used. One row that could not be placed would
  // make this time out after five seconds.
  ASSERT_TRUE(WaitUntil([&] { return Number("SELECT COUNT(*) FROM FoldersToProcess", m_helper) == 0; }, 5000));
  CFolderTreeItem* disc = tree.FindItem(c);
  ASSERT_NE(disc, nullptr);
  ASSERT_NE(disc->Parent, nullptr);
  EXPECT_EQ(disc->Parent->Folder->ID, b);
  EXPECT_EQ(disc->Parent->Parent->Folder->ID, a);
  EXPECT_EQ(disc->Parent->Parent->Parent->Folder->ID, music);
  EXPECT_EQ(tree.FindItem(gone), nullptr);
  EXPECT_EQ(tree.FindItem(generated), nullptr);  // generated and empty: removed
  EXPECT_EQ(Number("SELECT COUNT(*) FROM Folders WHERE ID=" + std::to_string(generated)), 0);
}

TEST_F(CFolderTreeViewTest, BackAndUpFollowTheSelectionHistory) {
  const int64_t music = m_db->GetFolderIDBySubtype(3);
  const int64_t rock = Folder(30, music, "Rock");
  CVexmiraMediaTreeView& tree = Tree();
  const int64_t root = tree.Model().Root()->Folder->ID;
  CCommandState state;
  ASSERT_TRUE(tree.OnUpdateCommand(kBack, state));
  // The history holds just the root at this point, so there is nothing to go back to.
  EXPECT_FALSE(state.enabled);
  tree.SelectFolder(music);
  tree.SelectFolder(rock);
  EXPECT_EQ(tree.History(), (std::vector<int64_t>{root, music, rock}));
  // Back drops the last entry and selects the one before it: {root, music, rock} becomes {root,
  // music}. If that selection were added like a click, the second Back would return to rock
  // instead of reaching the root.
  ASSERT_TRUE(tree.OnCommand(kBack));
  EXPECT_EQ(tree.GetSelectedEntry()->Folder->ID, music);
  EXPECT_EQ(tree.History(), (std::vector<int64_t>{root, music}));
  ASSERT_TRUE(tree.OnCommand(kBack));
  EXPECT_EQ(tree.GetSelectedEntry()->Folder->ID, root);
  EXPECT_EQ(tree.History(), std::vector<int64_t>{root});
  tree.OnUpdateCommand(kUp, state);
  EXPECT_FALSE(state.enabled);  // the root has no parent
  tree.SelectFolder(rock);
  // Selecting a folder by ID also opens its parent, so that its row can be seen.
  EXPECT_TRUE(tree.isExpanded(tree.Model().IndexOf(tree.FindItem(music))));
  ASSERT_TRUE(tree.OnCommand(kUp));
  EXPECT_EQ(tree.GetSelectedEntry()->Folder->ID, music);
}

TEST_F(CFolderTreeViewTest, UniqueTitlesSkipTakenNumbersWithoutCase) {
  // The two children differ in case from what is asked for. "Music" and "(2)" both count as taken,
  // which leaves 3 as the first free number.
  const int64_t parent = Folder(30, 1, "Mixes");
  Folder(30, parent, "Music");
  Folder(30, parent, "music (2)");
  CVexmiraMediaTreeView& tree = Tree();
  EXPECT_TRUE(tree.TitleExists(QStringLiteral("MUSIC"), parent));
  EXPECT_FALSE(tree.TitleExists(QStringLiteral("Music (3)"), parent));
  EXPECT_EQ(tree.GetUniqueTitle(QStringLiteral("Music"), parent), QStringLiteral("Music (3)"));
  // Parent 0 is not the ID of a stored parent here: Mixes lies under folder 1, yet it is found, so
  // its title counts as taken and 2 is the first free number.
  EXPECT_EQ(tree.GetUniqueTitle(QStringLiteral("Mixes"), 0), QStringLiteral("Mixes (2)"));
  EXPECT_TRUE(tree.TitleExists(QStringLiteral("mixes"), 0));
}

TEST_F(CFolderTreeViewTest, DropRulesAndDrops) {
  const int64_t outer = Folder(30, 1, "Outer");
  const int64_t inner = Folder(30, outer, "Inner");
  const int64_t dynamic = Folder(31, 1, "Dynamic", 6);
  const int64_t disk = Folder(32, 1, "Disk", 4);
  // Parental 3 matters only for the file drops further down, where one file lies below it and two
  // above.
  const int64_t rated = Folder(30, 1, "Rated", 0, 3);
  const int64_t generatedSub = Folder(32, disk, "Sub", 5);
  CVexmiraMediaTreeView& tree = Tree();
  CFolderTreeModel& model = tree.Model();
  const int64_t root = model.Root()->Folder->ID;
  // Makes Outer the folder shown for the case of that name. The drag in that case comes from
  // Inner, so the refusal cannot come from source and target being the same.
  tree.SelectFolder(outer);
  struct CCase {
    const char* name;
    bool fromTree;
    int64_t source;  // list drags: the folder shown; tree drags: the dragged folder
    int64_t target;
    bool control;
    Qt::DropAction expected;
  };
  // IgnoreAction means the drop is refused. Files move only out of a playlist; dynamic and disk
  // folders fill themselves by rule or from disk, so files taken from them are copied.
  const CCase cases[] = {
      {"files of a disk folder copy", false, disk, rated, false, Qt::CopyAction},
      {"files of a dynamic folder copy", false, dynamic, rated, false, Qt::CopyAction},
      {"files of a playlist move", false, inner, rated, false, Qt::MoveAction},
      {"Ctrl copies", false, inner, rated, true, Qt::CopyAction},
      {"onto a dynamic folder", false, inner, dynamic, false, Qt::IgnoreAction},
      {"onto a disk folder", false, inner, disk, false, Qt::IgnoreAction},
      {"onto the folder shown", false, inner, outer, false, Qt::IgnoreAction},
      {"folder onto itself", true, outer, outer, false, Qt::IgnoreAction},
      {"folder onto its descendant", true, outer, inner, false, Qt::IgnoreAction},
      {"folder onto the root", true, inner, root, false, Qt::MoveAction},
      {"the root is not dragged", true, root, rated, false, Qt::IgnoreAction},
      {"a generated subfolder is not dragged", true, generatedSub, rated, false, Qt::IgnoreAction},
  };
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.name);
    CItemDragData drag;
    drag.FromTree = c.fromTree;
    // A drag from the tree carries folder IDs, one from the list the folder shown and its files.
    // Filling the wrong half would test another rule than the case names.
    if (c.fromTree) {
      drag.FolderIDs = {c.source};
    } else {
      drag.SourceFolderID = c.source;
      drag.FileIDs = {1};
    }
    const auto mime = drag.ToMimeData();
    const QModelIndex target = model.IndexOf(tree.FindItem(c.target));
    // Each case is checked twice: here for the exact action, then through Qt's own entry point
    // with the drag packed as mime data, which can only tell accepted from refused.
    EXPECT_EQ(model.DropActionFor(drag, tree.FindItem(c.target), c.control), c.expected);
    const Qt::DropAction proposed = c.control ? Qt::CopyAction : Qt::MoveAction;
    // Row and column -1 are Qt's way of saying that the drop is on the target item itself.
    EXPECT_EQ(model.canDropMimeData(mime.get(), proposed, -1, -1, target), c.expected != Qt::IgnoreAction);
    // Row 0 would be a place among the target's children. That is refused even for the cases where
    // a drop on the folder is accepted, since the order of folders is not set by dragging.
    EXPECT_FALSE(model.canDropMimeData(mime.get(), proposed, 0, 0, target));  // between rows
  }

  // Three files, one rated below the target: one question; 102 links all three unchanged.
  const int64_t low = File("low", inner, 1);
  const int64_t high1 = File("high1", inner, 5);
  const int64_t high2 = File("high2", inner, 5);
  CItemDragData files;
  files.SourceFolderID = inner;
  files.FileIDs = {low, high1, high2};
  Prompt.Answers = {102};
  auto mime = files.ToMimeData();
  // Only low, with 1, is below the target's 3; both high files have 5. One question covers the
  // whole drop, not one per file.
  ASSERT_TRUE(model.dropMimeData(mime.get(), Qt::MoveAction, -1, -1, model.IndexOf(tree.FindItem(rated))));
  ASSERT_EQ(Prompt.Requests.size(), 1u);
  EXPECT_EQ(Prompt.Requests[0].mainInstruction, CMsg(556).Text());
  EXPECT_EQ(Number("SELECT COUNT(*) FROM FilesToFolders WHERE FolderID=" + std::to_string(rated)), 3);
  EXPECT_EQ(m_db->GetFileParental(low), 1);
  // 101 raises the low one.
  const int64_t rated2 = rated;
  // Takes away the links of the first drop so that the second starts as the first did. The file
  // low still has Parental 1, so the question comes up again.
  Exec("DELETE FROM FilesToFolders WHERE FolderID=" + std::to_string(rated2));
  Prompt.Answers = {101};
  ASSERT_TRUE(model.dropMimeData(mime.get(), Qt::MoveAction, -1, -1, model.IndexOf(tree.FindItem(rated))));
  EXPECT_EQ(Prompt.Requests.size(), 2u);
  // The low file goes from 1 to the target's 3, while the others keep 5: the drop raises values
  // but does not lower them.
  EXPECT_EQ(m_db->GetFileParental(low), 3);
  EXPECT_EQ(m_db->GetFileParental(high1), 5);

  // A folder moved by a tree drop, in the library and the tree.
  CItemDragData folder;
  folder.FromTree = true;
  folder.FolderIDs = {inner};
  mime = folder.ToMimeData();
  // The drop goes through the model, and both sides are checked after it: the stored ParentID and
  // the item's place in the tree.
  ASSERT_TRUE(model.dropMimeData(mime.get(), Qt::MoveAction, -1, -1, model.IndexOf(model.Root())));
  EXPECT_EQ(ParentOf(inner), root);
  EXPECT_EQ(tree.FindItem(inner)->Parent, model.Root());

  // A move onto a parent that has a folder of the same title changes nothing.
  const int64_t twin = Folder(30, outer, "Inner");
  std::unique_ptr<CDBItemFolder> record;
  // The row was written behind the tree's back, so its record is loaded and handed to
  // AddFolderItem, which takes it over.
  ASSERT_TRUE(m_db->GetItemFolder(twin, record, true, nullptr));
  CFolderTreeItem* twinEntry = tree.AddFolderItem(std::move(record), tree.FindItem(outer), false);
  ASSERT_NE(twinEntry, nullptr);
  // Refused with false, and neither the library nor the tree may have changed by then.
  EXPECT_FALSE(tree.MoveFolder(twinEntry, model.Root()));
  EXPECT_EQ(ParentOf(twin), outer);
  EXPECT_EQ(tree.FindItem(twin)->Parent, tree.FindItem(outer));
}

TEST_F(CFolderTreeViewTest, AddCommandsFollowTheSelectedFolderAndAnM3uBecomesAPlaylistFolder) {
  const int64_t playlist = Folder(30, 1, "Plain");
  const int64_t dynamic = Folder(31, 1, "Dynamic", 6);
  const int64_t disk = Folder(32, 1, "Disk", 4);
  const int64_t external = Folder(33, 1, "External", 15);
  CVexmiraMediaTreeView& tree = Tree();
  // Only the root and a plain playlist take new entries. Dynamic, disk and external folders get
  // their content from rules, the disk or a playlist file.
  const std::pair<int64_t, bool> rules[] = {
      {1, true}, {playlist, true}, {dynamic, false}, {disk, false}, {external, false}};
  for (const auto& [folder, enabled] : rules) {
    tree.SelectFolder(folder);
    for (int id : {kAddDiskFolder, kAddPlaylist, kAddDynamicPlaylist, kAddExternalPlaylist, kAddFile, kAddOnlineUrl,
                   kAddPredefinedPlaylist}) {
      CCommandState state;
      // The result tells that the tree knows the command; whether it can be used now is in
      // state.enabled. A disabled command still returns true.
      ASSERT_TRUE(tree.OnUpdateCommand(id, state));
      EXPECT_EQ(state.enabled, enabled) << folder << " " << id;
    }
    CCommandState never;
    tree.OnUpdateCommand(kAddCapturedStream, never);
    EXPECT_FALSE(never.enabled);
  }

  // The loop ended on the external folder, where adding is disabled. The new folder goes under
  // whatever is selected, so the plain playlist is selected again.
  tree.SelectFolder(playlist);
  // The extension in capitals must still give subtype 15. The file itself is not written, because
  // the recording scanner does not open it.
  Dialogs.PlaylistPath = QString::fromStdString(Root() + "Party.M3U");
  ASSERT_TRUE(tree.OnCommand(kAddExternalPlaylist));
  const int64_t party = Number("SELECT ID FROM Folders WHERE Title='Party'");
  ASSERT_GT(party, 0);
  EXPECT_EQ(Number("SELECT Subtype FROM Folders WHERE ID=" + std::to_string(party)), 15);
  EXPECT_EQ(Number("SELECT Type FROM Folders WHERE ID=" + std::to_string(party)), 33);
  ASSERT_NE(tree.FindItem(party), nullptr);
  EXPECT_EQ(tree.FindItem(party)->Parent->Folder->ID, playlist);
  EXPECT_EQ(tree.Model().data(tree.Model().IndexOf(tree.FindItem(party)), CFolderTreeModel::kImageRole).toInt(), 10);
  ASSERT_EQ(Scanning.Imports.size(), 1u);
  // The import asks for the ID of the new folder, so the folder has to be stored before scanning
  // is started. The path must arrive with its letter case unchanged.
  EXPECT_EQ(Scanning.Imports[0], std::make_pair(Root() + "Party.M3U", party));
}

TEST_F(CFolderTreeViewTest, DeleteActsOnEachAnswer) {
  struct CCase {
    int answer;
    bool foldersStay;
    bool filesStay;
  };
  // 101 removes the folders and keeps the files, 102 removes both, 103 removes the files and
  // leaves the folders empty, and Cancel changes nothing.
  const CCase cases[] = {
      {101, false, true}, {102, false, false}, {103, true, false}, {vxm::prompt::kIdCancel, true, true}};
  std::vector<std::array<int64_t, 4>> made;  // folder, child, file, child's file
  // Each answer gets its own folder with a child and a file in each, since most answers destroy
  // what they act on. All are stored before the tree is built, so it shows them from the start.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const int64_t folder = Folder(30, 1, "Case " + std::to_string(i));
    const int64_t child = Folder(30, folder, "Child");
    made.push_back({folder, child, File("f" + std::to_string(i), folder), File("c" + std::to_string(i), child)});
  }
  CVexmiraMediaTreeView& tree = Tree();
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].answer);
    const auto& [folder, child, file, childFile] = made[i];
    tree.SelectFolder(folder);
    Prompt.Answers = {cases[i].answer};
    ASSERT_TRUE(tree.OnCommand(kDelete));
    EXPECT_EQ(Prompt.Requests.back().mainInstruction, CMsg(561).Text());
    // Three links for 101 to 103; Cancel is not one of them.
    EXPECT_EQ(Prompt.Requests.back().links.size(), 3u);
    // The child and its file must share the fate of the selected folder and its file, which shows
    // that the answer reaches down the whole branch.
    for (int64_t id : {folder, child}) {
      EXPECT_EQ(Number("SELECT COUNT(*) FROM Folders WHERE ID=" + std::to_string(id)), cases[i].foldersStay ? 1 : 0);
      EXPECT_EQ(tree.FindItem(id) != nullptr, cases[i].foldersStay);
    }
    for (int64_t id : {file, childFile})
      EXPECT_EQ(Number("SELECT COUNT(*) FROM Files WHERE ID=" + std::to_string(id)), cases[i].filesStay ? 1 : 0);
  }
  CCommandState state;
  tree.SelectFolder(1);
  tree.OnUpdateCommand(kDelete, state);
  EXPECT_FALSE(state.enabled);  // never the root
}

TEST_F(CFolderTreeViewTest, AddDiskFolderShowsTheFolderAndTheWalkAddsItsFiles) {
  if (!vxmtest::HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  const std::string media = Root() + "clips/";
  ASSERT_EQ(mkdir(media.c_str(), 0700), 0);
  for (const char* name : {"one.wav", "two.wav", "three.wav"}) ASSERT_FALSE(vxmtest::MakeWav(media, 1, name).empty());
  CThreadProcessFiles files(false, nullptr, nullptr);
  CThreadProcessCriteria criteria(false, [](int) {});
  CThreadProcessFolders folders(false, nullptr);
  // The scanner works through pointers to the three threads. It is declared after them and so is
  // destroyed before them.
  CFolderScanning scanning({&files, &folders, &criteria, nullptr}, {});
  Dialogs.DiskPath = media;
  CVexmiraMediaTreeView& tree = Tree(&scanning);
  const int64_t music = m_db->GetFolderIDBySubtype(3);
  tree.SelectFolder(music);
  ASSERT_TRUE(tree.OnCommand(kAddDiskFolder));
  const int64_t id = Number("SELECT ID FROM Folders WHERE Title='Clips'");
  ASSERT_GT(id, 0);
  // No events were handled since the command, and the folder queue has no watcher to signal, so
  // the folder must have been put into the tree by the command itself.
  ASSERT_NE(tree.FindItem(id), nullptr);
  EXPECT_EQ(tree.FindItem(id)->Parent->Folder->ID, music);
  EXPECT_EQ(tree.Model().data(tree.Model().IndexOf(tree.FindItem(id)), CFolderTreeModel::kImageRole).toInt(), 3);
  // The walk runs on another thread, so the links are counted only once it has ended for this
  // folder.
  ASSERT_TRUE(WaitUntil([&] { return !files.IsAddFolderRunning(id); }, 30000));
  EXPECT_EQ(Number("SELECT COUNT(*) FROM FilesToFolders WHERE FolderID=" + std::to_string(id)), 3);
  CDB::FileList listed;
  // The count above reads the link rows alone; this checks that the files also come back through
  // the call that lists a folder.
  m_db->GetItemsFiles(id, listed, 0, 0, false);
  EXPECT_EQ(listed.size(), 3u);
}

TEST_F(CFolderTreeViewTest, TheFramesMyFoldersPaneHoldsTheTreeAndRoutesItsCommands) {
  CVexmiraMediaApp app(QCoreApplication::applicationFilePath());
  CPlaceholderViews views;
  CFakeServiceStatus service;
  CMainFrameSetup setup;
  setup.views = &views;
  setup.service = &service;
  // Names a program that does not exist under the test's root, so the frame cannot start a server.
  setup.serverProgram = QString::fromStdString(Root() + "no-server");
  CMainFrame frame(setup);
  // The frame makes its own tree, so the fixture's Tree() is not used here and the first fill goes
  // through the frame.
  auto* tree = qobject_cast<CVexmiraMediaTreeView*>(frame.Pane(CMainFrame::kPaneMyFolders)->widget());
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(app.TreeView.data(), tree);
  ASSERT_TRUE(frame.InitialPopulate());
  EXPECT_TRUE(frame.Commands().State(kAddPlaylist).enabled);  // on the root
  EXPECT_FALSE(frame.Commands().State(kAddCapturedStream).enabled);
  EXPECT_FALSE(frame.Commands().State(kUp).enabled);
  const int64_t music = m_db->GetFolderIDBySubtype(3);
  tree->SelectFolder(music);
  // Runs through the frame's command registry instead of calling the tree, which shows that the
  // frame passes commands on to its pane.
  frame.Commands().Execute(kUp);
  EXPECT_EQ(tree->GetSelectedEntry(), tree->Model().Root());
  // Unlike Back, Up adds its selection to the history. That then ends in music, root, so Back
  // returns to music.
  frame.Commands().Execute(kBack);
  EXPECT_EQ(tree->GetSelectedEntry()->Folder->ID, music);
}

TEST_F(CFolderTreeViewTest, ChildrenAreSortedByTheParentsRuleWhenFirstExpanded) {
  const int64_t byTitle = Folder(30, 1, "By Title");
  // By plain text "Take 10" would come before "take 9"; natural order without case compares the
  // numbers and gives 1, 9, 10.
  for (const char* title : {"Take 10", "take 9", "Take 1"}) Folder(30, byTitle, title);
  // SortAttribute 0 sorts by the order stored with each child. The titles have the orders C 1, B 2
  // and A 3, so the result cannot be mistaken for sorting by title.
  const int64_t byOrder = m_db->InsertFolder(30, 1, 0, 0, true, "By Order", "", 0, 0, 0, "");
  for (const auto& [title, order] : {std::pair{"C", 1}, std::pair{"A", 3}, std::pair{"B", 2}})
    m_db->InsertFolder(30, byOrder, order, 0, true, title, "", 0, 0, 0, "");
  CVexmiraMediaTreeView& tree = Tree();
  tree.SelectFolder(byTitle);
  tree.SelectFolder(byOrder);
  EXPECT_EQ(Titles(*tree.FindItem(byTitle)), (QStringList{"Take 1", "take 9", "Take 10"}));
  EXPECT_EQ(Titles(*tree.FindItem(byOrder)), (QStringList{"C", "B", "A"}));
  // A new folder under an expanded parent goes to its sorted place.
  std::unique_ptr<CDBItemFolder> added;
  // The row is stored first and then read back as a record, because the tree takes a complete
  // record and does not look for new rows by itself.
  ASSERT_TRUE(m_db->GetItemFolder(Folder(30, byTitle, "Take 2"), added, true, nullptr));
  tree.AddFolderItem(std::move(added), tree.FindItem(byTitle), false);
  EXPECT_EQ(Titles(*tree.FindItem(byTitle)), (QStringList{"Take 1", "Take 2", "take 9", "Take 10"}));
}

TEST(CFolderImagesTest, PictureByKindAndThumbnail) {
  struct CCase {
    int type, subtype;
    int64_t thumbnail, parent;
    int image;
  };
  // A thumbnail turns 2 into 8, 3 into 9, 10 into 11 and, for subtype 3, 6 into 7. Without one,
  // type 30 goes by subtype, 1 to 3 giving 4 to 6; after that the parent decides, -1 giving the
  // root's 0 and any other here 1.
  const CCase cases[] = {{31, 6, 5, 1, 8}, {32, 4, 5, 1, 9}, {33, 15, 5, 1, 11}, {30, 3, 5, 1, 7},
                         {31, 6, 0, 1, 2}, {32, 4, 0, 1, 3}, {33, 15, 0, 1, 10}, {30, 1, 0, 1, 4},
                         {30, 2, 0, 1, 5}, {30, 3, 0, 1, 6}, {30, 0, 0, 7, 1},   {30, 0, 0, -1, 0}};
  for (const CCase& c : cases) {
    CDBItemFolder folder;
    folder.Type = c.type;
    folder.Subtype = c.subtype;
    folder.ThumbnailID = c.thumbnail;
    folder.ParentID = c.parent;
    EXPECT_EQ(CFolderImages::GetFolderImage(folder), c.image) << c.type << "/" << c.subtype << "/" << c.thumbnail;
    // Each picture number must also have an icon behind it, so a new number needs its picture
    // added too.
    EXPECT_FALSE(CFolderImages::Icon(c.image).isNull());
  }
}

TEST_F(CFolderTreeViewTest, PropertiesOfADiskFolderAndShuffle) {
  const int64_t disk = Folder(32, 1, "Disk", 4);
  const int64_t sorted = Folder(30, 1, "Sorted");
  // 201 is the SortAttribute of a randomly sorted folder, the value that Shuffle writes further
  // down.
  const int64_t random = m_db->InsertFolder(30, 1, 0, 201, true, "Random", "", 0, 0, 0, "");
  CVexmiraMediaTreeView& tree = Tree();
  tree.SelectFolder(disk);
  Prompt.Answers = {101};  // reload it now
  ASSERT_TRUE(tree.OnCommand(kProperties));
  ASSERT_EQ(Prompt.Requests.size(), 1u);
  EXPECT_EQ(Prompt.Requests[0].mainInstruction, CMsg(564).Text());
  EXPECT_EQ(Number("SELECT COUNT(*) FROM Folders WHERE Title='Renamed' AND ID=" + std::to_string(disk)), 1);
  EXPECT_EQ(tree.FindItem(disk)->Title, QStringLiteral("Renamed"));
  // The walk gets the extensions just set in the dialog, not the ones stored before, and runs as
  // an update. Exactly one walk may be asked for.
  EXPECT_EQ(Scanning.Walks, (std::vector<CRecordingScanning::CWalk>{{".wav;", disk, true}}));

  tree.SelectFolder(random);
  ASSERT_TRUE(tree.OnCommand(kShuffleFolder));
  EXPECT_EQ(Prompt.Requests.size(), 1u);  // sorted randomly already: no question
  tree.SelectFolder(sorted);
  Prompt.Answers = {vxm::prompt::kIdCancel};
  ASSERT_TRUE(tree.OnCommand(kShuffleFolder));
  // Cancel has to leave the sorting the folder was created with.
  EXPECT_EQ(Number("SELECT SortAttribute FROM Folders WHERE ID=" + std::to_string(sorted)), 19);
  Prompt.Answers = {101};
  ASSERT_TRUE(tree.OnCommand(kShuffleFolder));
  // One question from Properties and one from each of the two shuffles of the sorted folder make
  // three.
  EXPECT_EQ(Prompt.Requests.size(), 3u);
  EXPECT_EQ(Number("SELECT SortAttribute FROM Folders WHERE ID=" + std::to_string(sorted)), 201);
}

// The real folder queue and event watcher: folders reported child first
// reach the tree through the change event alone.
TEST_F(CFolderTreeViewTest, TheFolderQueueAndTheWatcherBringReportedFoldersIn) {
  CVexmiraMediaTreeView& tree = Tree();
  CWindowNotifier notifier(&tree);
  std::atomic<int> signals{0};
  // The callback adds 1 for index 3 and 0 for any other, while all indexes go on to the tree's
  // handler. The counter is atomic because the watcher runs beside this thread; it serves only the
  // failure message.
  CThreadWatchMutex watcher(nullptr, nullptr, [&](int index) {
    signals += index == 3;
    CVexmiraMediaTreeView::OnWatchEvent(index, notifier);
  });
  ASSERT_EQ(watcher.Start(), 0);
  const int64_t music = m_db->GetFolderIDBySubtype(3);
  // Each entry is the parent of the next, starting with the music root that the tree already
  // shows. The levels are stored after the tree was filled, so it can learn of them only through
  // the queue.
  std::vector<int64_t> chain{music};
  for (const char* title : {"Level 1", "Level 2", "Level 3"})
    chain.push_back(m_db->InsertFolder(32, chain.back(), 0, 19, true, title, "", 5, 0, 0, ""));
  {
    CThreadProcessFolders folders(false, &watcher);
    ASSERT_EQ(folders.Start(), 0);
    // Reports Level 3, then 2, then 1, each before its parent is known to the tree. Stopping above
    // 0 leaves out the music root and keeps the unsigned index from wrapping.
    for (size_t i = chain.size() - 1; i > 0; --i)
      folders.AddFolder(chain[i], "Level " + std::to_string(i), chain[i - 1], CThreadProcessFolders::kCreated);
  }  // its last pass writes what is pending and signals
  // The result is kept and asserted only after the watcher has been stopped. An ASSERT here would
  // leave the test with the watcher still running on a notifier about to be destroyed.
  const bool arrived = WaitUntil([&] { return tree.FindItem(chain.back()) != nullptr; }, 10000);
  // Index 0 tells the watcher to end, and Wait then confirms that it did within ten seconds.
  CThreadWatchMutex::TriggerMutex(0);
  EXPECT_EQ(watcher.Wait(10000), 0);
  ASSERT_TRUE(arrived) << Number("SELECT COUNT(*) FROM FoldersToProcess", m_helper) << " rows, " << signals
                       << " signals";
  for (size_t i = 1; i < chain.size(); ++i) EXPECT_EQ(tree.FindItem(chain[i])->Parent->Folder->ID, chain[i - 1]);
  EXPECT_EQ(Number("SELECT COUNT(*) FROM FoldersToProcess", m_helper), 0);
}

TEST_F(CFolderTreeViewTest, ContextMenusFollowTheSelectedFoldersType) {
  const int64_t playlist = Folder(30, 1, "Plain");
  const int64_t dynamic = Folder(31, 1, "Dynamic", 6);
  const int64_t disk = Folder(32, 1, "Disk", 4);
  const int64_t external = Folder(33, 1, "External", 15);
  CVexmiraMediaTreeView& tree = Tree();
  using Ids = std::vector<int>;
  // An entry of 0 stands for a submenu, which has no command of its own. Only the plain playlist
  // has one, matching the rule that the other three types take no new entries.
  const std::pair<int64_t, Ids> menus[] = {
      {playlist, {0, kProperties, kDelete, kShuffleFolder, kAddToDeviceQueue, kTranscode}},
      {dynamic, {kProperties, kDelete, kAddToDeviceQueue}},
      {disk, {kProperties, kDelete, kUpdateFolder, kAddToDeviceQueue, kTranscode}},
      {external, {kProperties, kDelete, kUpdateFolder, kAddToDeviceQueue, kTranscode}},
  };
  for (const auto& [folder, expected] : menus) {
    SCOPED_TRACE(folder);
    tree.SelectFolder(folder);
    // The menu is built without being shown, so no event loop is needed, and the caller owns it.
    const std::unique_ptr<QMenu> menu = tree.BuildContextMenu();
    ASSERT_NE(menu, nullptr);
    Ids ids;
    for (QAction* action : menu->actions()) {
      // Separators are skipped: the test fixes the commands and their order, not how they are
      // grouped.
      if (action->isSeparator()) continue;
      ids.push_back(action->menu() ? 0 : action->property(CCommandRegistry::kIdProperty).toInt());
      EXPECT_FALSE(action->text().isEmpty());
      if (action->menu()) {
        // Seven is also the number of Add commands that the test above expects to be enabled on a
        // plain playlist.
        EXPECT_EQ(action->menu()->actions().size(), 7);
      }
    }
    EXPECT_EQ(ids, expected);
  }
}

TEST_F(CFolderTreeViewTest, ALibraryOfOnlyTheRootGivesOneItem) {
  // The root is the one folder with ParentID -1, so it alone survives.
  Exec("DELETE FROM Folders WHERE ParentID<>-1");
  CVexmiraMediaTreeView& tree = Tree();
  EXPECT_EQ(tree.Model().Count(), 1u);
  EXPECT_EQ(tree.GetSelectedEntry(), tree.Model().Root());
  // The log counts items without the root, so the count is 0 here, and the time per item must come
  // out as 0.000 instead of being divided by zero.
  EXPECT_EQ(LogCount(" ms, 0 items (0.000 ms per item)"), 1);
}

// A hierarchical tree of genres and artists: a renamed artist renames its
// generated folders in every branch; a merged one takes them out.
TEST_F(CFolderTreeViewTest, GeneratedFoldersFollowARenamedOrMergedArtist) {
  const int64_t top = Folder(31, 1, "By genre", 7);
  auto rule = [](int type, int operand, int64_t value, bool folders) {
    auto r = std::make_unique<CDBCriteria>();
    r->Type = type;
    r->Operand = operand;
    r->NumericValue = value;
    r->RelationSibling = 1;
    r->Folders = folders;
    return r;
  };
  CDB::CriteriaList rules;
  // The rules form a chain in which each step down is one folder level: genre under the top
  // folder, artist as its FirstChild below that. This is how a folder titled Ann on the second
  // level is known to be an artist.
  rules.push_back(rule(3, 3, 0, true));        // genre
  rules[0]->FirstChild = rule(4, 3, 0, true);  // artist
  m_db->AddCriteriaList(rules, top);
  std::vector<int64_t> anns, bobs;
  for (const char* genre : {"Rock", "Jazz"}) {
    const int64_t g = Folder(31, top, genre, 8);
    anns.push_back(Folder(31, g, "Ann", 8));
    bobs.push_back(Folder(31, g, "Bob", 8));
  }
  // Lies below the second Bob, one level deeper than the rules reach, and is selected before the
  // merge so that its branch is removed from under the selection.
  const int64_t live = Folder(31, bobs.back(), "Live", 8);
  CVexmiraMediaTreeView& tree = Tree();
  tree.SelectFolder(live);
  // The old name is given in lower case and must still match "Ann" in both genres. False asks for
  // a rename.
  tree.UpdateMetadataFolders(QStringLiteral("ann"), QStringLiteral("Anna"), kMetadataArtist, false);
  for (const int64_t id : anns) EXPECT_EQ(tree.FindItem(id)->Title, QStringLiteral("Anna"));
  // True asks for a merge. Anna already has a folder in each genre, so renaming Bob would leave
  // two with one title; his folders are taken out instead.
  tree.UpdateMetadataFolders(QStringLiteral("Bob"), QStringLiteral("Anna"), kMetadataArtist, true);
  for (const int64_t id : bobs) EXPECT_EQ(tree.FindItem(id), nullptr);
  EXPECT_EQ(tree.FindItem(live), nullptr);
  ASSERT_NE(tree.GetSelectedEntry(), nullptr);  // the selection left the folders taken out
  // Removal reaches the library as well, down to the child of a merged folder; otherwise Live
  // would be left with a parent that is gone.
  EXPECT_EQ(Number("SELECT COUNT(*) FROM Folders WHERE ID=" + std::to_string(live)), 0);
}

}  // namespace
