// The item list on a real library file: a folder's sub-folders then its
// files, stored column widths, the header's sort and "No Sort", the preview
// line, the "Type" line's stream list, the selection across a refill, and
// the bulk commands through the prompt seam, copying and moving to a disk
// folder, and the reloads on the file queue.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <set>
#include <vector>

#include "ManagerTestEnv.h"
#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBStatement.h"
#include "core/db/SQLiteSetup.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBItemFolder.h"
#include "core/db/DBItemToProcess.h"
#include "core/scan/ThreadProcessCriteria.h"
#include "core/scan/ThreadProcessFiles.h"
#include "manager/shell/CommandIds.h"
#include "manager/shell/LibraryWorkers.h"
#include "manager/shell/Profile.h"
#include "manager/views/FileRecord.h"
#include "manager/views/FolderRecord.h"
#include "manager/views/ItemCommandRules.h"
#include "core/db/DBHelper.h"
#include "core/db/DBTranscoding.h"
#include "core/devices/Devices.h"
#include "manager/views/ItemDesktop.h"
#include "manager/views/ItemProcessDialogs.h"
#include "manager/views/ItemDialogs.h"
#include "manager/views/ItemReport.h"
#include "manager/views/ItemTreeLink.h"
#include "manager/views/ReportModel.h"
#include "manager/views/ReportSortProxy.h"
#include "manager/views/VexmiraMediaView.h"

namespace {

// The tree as the list sees it: one selected folder, read from the library.
class CFakeTreeLink : public IItemTreeLink {
public:
  // Reads the selected folder anew and hands it to the view. Without a view, a selection or a
  // stored folder nothing happens and the list keeps its rows. The folder object belongs to this
  // call, so the pointer is good only while PopulateView runs.
  void RefreshView() override {
    std::unique_ptr<CDBItemFolder> folder;
    if (View && Selected > 0 && CDB::GetDB(false)->GetItemFolder(Selected, folder, true, nullptr) && folder)
      View->PopulateView(folder.get());
  }
  int64_t SelectedFolderId() const override { return Selected; }
  void SetFolderCounts(int64_t id, int32_t folders, int32_t files) override { Counts[id] = {folders, files}; }
  void SetFolderParental(int64_t id, int level) override { Parental[id] = level; }
  // Only notes the id. Unlike a real tree it refills nothing, so a test that changes the folder
  // calls PopulateView itself.
  void SelectFolder(int64_t id) override { Selected = id; }
  // Records the id and reports success without touching the library. The folder row stays in the
  // database, and tests check the recorded ids instead.
  bool DeleteFolder(int64_t id, bool, bool, bool) override {
    Deleted.push_back(id);
    return true;
  }
  void RemoveEmptyGeneratedFolders() override { ++Cleanups; }
  // Ids add up over calls while the settings are overwritten, so UpdateSettings belongs to the
  // last id in Updated.
  void StartFolderUpdate(const CDBItemFolder& folder, const CDBUpdateFolderSettings& settings) override {
    Updated.push_back(folder.ID);
    UpdateSettings = settings;
  }
  void StartDragTimer() override { ++Drags; }
  void StopDragTimer() override {}
  void UpdateFolderItem(const CDBItemFolder& folder) override { Retitled[folder.ID] = folder.Title; }
  // Gives the same answer for any folder. 0 stands for a folder with no tree playlist above it.
  int64_t MetadataTreeRootId(const CDBItemFolder&) const override { return TreeRoot; }

  // Not owned. MakeView points it at each new view, after the view has been built with a pointer
  // back to this object.
  CVexmiraMediaView* View = nullptr;
  std::map<int64_t, std::string> Retitled;
  int64_t TreeRoot = 0;
  // 0 means no folder is selected, and RefreshView then does nothing.
  int64_t Selected = 0;
  std::map<int64_t, std::pair<int32_t, int32_t>> Counts;
  std::map<int64_t, int> Parental;
  std::vector<int64_t> Deleted;
  std::vector<int64_t> Updated;
  CDBUpdateFolderSettings UpdateSettings;
  int Cleanups = 0;
  int Drags = 0;
};

// Dialogs that accept and report a change, after applying `Edit`.
class CFakeDialogs : public IItemDialogs {
public:
  // The title is changed whatever Result says, so a view that stored a refused edit would leave
  // "Edited" in the library.
  CItemDialogResult EditFile(CDBItemFile& file, QWidget*) override {
    ++Files;
    file.Title = "Edited";
    return Result;
  }
  // Sets level 4 and appends to the title, so "Sub" comes back as "Sub (edited)". Tests look for
  // both in the library and the tree.
  CItemDialogResult EditFolder(CDBItemFolder& folder, QWidget*) override {
    ++Folders;
    EditedFolder = folder.ID;
    folder.Parental = 4;
    folder.Title += " (edited)";
    return Result;
  }
  // An empty NewName plays a cancelled dialog. The proposed text is kept first, because the
  // argument is then overwritten.
  bool EditText(QString& text, QWidget*) override {
    Offered = text;
    text = NewName;
    return !NewName.isEmpty();
  }
  // Cancel while `Chosen` is empty.
  bool ChooseFolder(QString& folder, QWidget*) override {
    // Noted before the argument is replaced, so it shows where the caller wanted the browser to
    // open.
    Started = folder;
    if (Chosen.isEmpty()) return false;
    folder = Chosen;
    return true;
  }
  // Returned by both edit dialogs. Tests set its flags before running a command to play
  // acceptance, a change, a new rating or new extensions.
  CItemDialogResult Result;
  QString Offered;
  QString NewName;
  QString Started;
  QString Chosen;
  int Files = 0;
  int Folders = 0;
  int64_t EditedFolder = 0;
};

// Records the paths instead of starting a program or a file manager, so tests can compare them.
class CFakeDesktop : public IItemDesktop {
public:
  void OpenFile(const QString& path) override { Opened << path; }
  void ShowContainingFolder(const QString& path) override { Shown << path; }
  QStringList Opened;
  QStringList Shown;
};

// Conversion dialogs that count their openings and are cancelled.
class CCountingProcessDialogs : public IItemProcessDialogs {
public:
  void ShowFileInformation(const CDBItemFile&, QWidget*) override {}
  bool TranscodeFile(const CDBItemFile&, CDevices&, CDBForcedFile&, QWidget*) override {
    ++Opened;
    return false;
  }
  bool TranscodeFiles(std::vector<int64_t>&, const CDevices&, CDBForcedFile&, QWidget*) override {
    ++Opened;
    return false;
  }
  // Shared by the single-file and the several-file dialog, so a test sees that one of them opened
  // but not which.
  int Opened = 0;
};

// Sets up the list over a real library, with fakes in place of the tree, the dialogs and the
// desktop. The view holds pointers to these fakes, so it must be gone before they are; it is
// declared last and also reset in TearDown.
class ItemListTest : public CManagerTestEnv {
protected:
  void SetUp() override {
    // The base environment comes first, as Root() and the database set-up below build on it.
    CManagerTestEnv::SetUp();
    CSQLiteSetup::Initialize();
    CDBFuncs::ResetForTest();
    m_db = CDB::GetDB(false);
    ASSERT_TRUE(m_db && m_db->IsOpen());
    const int64_t music = m_db->GetFolderIDBySubtype(3);
    Folder = m_db->InsertFolder(32, music, 0, 0, true, "Fixture", "", 4, 0, 0, Root() + "media/");
    ASSERT_GT(Folder, 0);
    // The view learns its folder from the tree link, so the fixture folder counts as selected from
    // the start.
    Tree.Selected = Folder;
  }
  void TearDown() override {
    // The view goes first, while the databases and the fakes it points to still exist.
    View.reset();
    CDBFuncs::ResetForTest();
    CManagerTestEnv::TearDown();
  }

  // A folder of type 32 with a disk path, unlike the type 31 folders with an empty path that some
  // tests insert. Its `order` argument places it among its siblings.
  int64_t AddSubfolder(const std::string& title, int order) {
    return m_db->InsertFolder(32, Folder, order, 0, true, title, "", 5, 0, 0, Root() + "media/" + title + "/");
  }
  // Adds only the library entry; no file is written, so tests that copy, move or rename create the
  // file on disk themselves. `streams` gives the number of equal audio streams, and the stream
  // list test asks for four.
  int64_t AddFile(const std::string& title, int year, const std::string& description = "", int streams = 1) {
    CDBItemFile file;
    file.Type = 10;
    file.Path = Root() + "media/" + title + ".mp3";
    // SortTitle is set along with Title, so sorting by title follows the names the tests give.
    file.Title = file.SortTitle = title;
    file.FileName = title + ".mp3";
    file.ContainerName = "mp3";
    file.Year = year;
    file.Description = description;
    file.Duration = 61000000;
    file.FileSize = 4000000;
    for (int i = 0; i < streams; ++i) {
      auto audio = std::make_unique<CDBStream>();
      audio->Type = 10;
      audio->Codec = "mp3";
      audio->Channels = 2;
      audio->Samplerate = 44100;
      file.AudioStreams.push_back(std::move(audio));
    }
    return m_db->AddFile(file, Folder);
  }
  // Values the view reads while it is being built, such as stored column widths, have to be in the
  // profile before this call.
  void MakeView() {
    View = std::make_unique<CVexmiraMediaView>(nullptr, &Tree, &Dialogs, nullptr, &Desktop);
    Tree.View = View.get();
    // A fixed, generous size keeps columns and rows inside the viewport, where the tests compute
    // mouse positions.
    View->resize(1400, 700);
  }
  // Walks the rows as shown, after sorting and filtering, and reads the caption of column 1.
  QStringList Titles() const {
    QStringList titles;
    for (int row = 0; row < View->RowCount(); ++row) titles << CellCaption(View->RowRecord(row)->Cells[1]);
    return titles;
  }
  // The stored update-folder settings (preset as when no row is stored).
  static CDBUpdateFolderSettings Configured() {
    CDBUpdateFolderSettings settings;
    settings.Setting1 = settings.Setting2 = true;
    settings.Setting6 = settings.Setting7 = settings.Setting8 = true;
    settings.Setting9 = 2;
    // When the configuration cannot be opened, the presets above are returned as they are.
    CDBConfig* config = CDBConfig::GetDB(false, false);
    if (config && config->IsOpen()) config->GetUpdateFolderSettings(settings);
    return settings;
  }
  // Returns -1 when the query fails or has no row, so an expected count of 0 cannot be met by a
  // broken query.
  int64_t Scalar(const std::string& sql) {
    CDBStatement st(m_db->Handle(), sql.c_str());
    return st.Step() == SQLITE_ROW ? st.ColumnInt64(0) : -1;
  }

  CDB* m_db = nullptr;
  // The parent of nearly everything the tests insert, and the folder selected at the start.
  int64_t Folder = 0;
  CFakeTreeLink Tree;
  CFakeDialogs Dialogs;
  CFakeDesktop Desktop;
  std::unique_ptr<CVexmiraMediaView> View;
};

TEST_F(ItemListTest, FolderListsSubfoldersThenFiles) {
  // Inserted first but with order 2, so it must come after "Acoustic" with order 1; the list
  // follows the stored order and not the insertion.
  const int64_t second = AddSubfolder("Encores", 2);
  const int64_t first = AddSubfolder("Acoustic", 1);
  const int64_t song10 = AddFile("Song 10", 2001);
  AddFile("Song 2", 1999);
  const int64_t song1 = AddFile("Song 1", 2005);
  MakeView();
  // Attached before the first fill, so the testers watch every change the fill makes. Fatal mode
  // stops the run at the first breach of the model rules.
  QAbstractItemModelTester modelTester(View->Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  QAbstractItemModelTester proxyTester(View->Proxy(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  View->PopulateView();

  ASSERT_EQ(View->RowCount(), 5);
  EXPECT_EQ(View->FolderRow(0)->Folder().ID, first);
  EXPECT_EQ(View->FolderRow(1)->Folder().ID, second);
  for (int row = 2; row < 5; ++row) EXPECT_NE(View->FileRow(row), nullptr) << row;
  // While filling, the list reports a sub-folder's counts to the tree.
  EXPECT_EQ(Tree.Counts.count(first), 1u);
  EXPECT_EQ(LogCount("PopulateView: "), 1);
  EXPECT_EQ(LogCount("5 items"), 1);
  EXPECT_EQ(LogCount("Switching to folder: " + std::to_string(Folder)), 1);
  // The first file's neighbour before it is a folder; the last has none after it.
  const int firstFile = View->FindFileRow(View->FileRow(2)->File().ID);
  EXPECT_EQ(firstFile, 2);
  // Row 1 holds a folder, and the search for a neighbour must give null there rather than a
  // folder's data.
  EXPECT_EQ(View->GetPreviousFileItem(View->FileRow(2)->File().ID), nullptr);
  EXPECT_EQ(View->GetNextFileItem(View->FileRow(4)->File().ID), nullptr);
  ASSERT_NE(View->GetNextFileItem(View->FileRow(2)->File().ID), nullptr);
  EXPECT_EQ(View->GetNextFileItem(View->FileRow(2)->File().ID)->ID, View->FileRow(3)->File().ID);
  EXPECT_GE(View->FindFileRow(song1), 2);
  EXPECT_GE(View->FindFileRow(song10), 2);
  // An unknown id gives -1, not row 0, which would be a valid row.
  EXPECT_EQ(View->FindFolderRow(12345), -1);

  Tree.Selected = first;  // an empty folder
  View->PopulateView();
  EXPECT_EQ(View->RowCount(), 0);
  // The average per item has to be reported as zero for an empty folder instead of dividing by the
  // number of items.
  EXPECT_EQ(LogCount("0 items (0.000 ms per item)"), 1);
}

TEST_F(ItemListTest, ColumnWidthsPersistAndOutOfRangeIsIgnored) {
  const QString section = QStringLiteral("Settings_MainView");
  struct Case {
    int column;
    int stored;
    int width;
  };
  // Accepted widths run from 0 to 1024, both included. 1025 and -1 fall outside and leave columns
  // 1 and 2 at their defaults of 240 and 180, while 0, 1024 and 99 are taken as stored.
  const Case cases[] = {{1, 1025, 240}, {2, -1, 180}, {3, 0, 0}, {4, 1024, 1024}, {17, 99, 99}};
  for (const Case& c : cases) CProfile::WriteInt(section, QStringLiteral("columnWidth_%1").arg(c.column), c.stored);
  MakeView();
  for (const Case& c : cases) {
    // The view's own widths and the header are checked separately, because the captions are built
    // from numbers and the user sees the header; the two must agree.
    EXPECT_EQ(View->ColumnWidths()[c.column], c.width) << c.column;
    EXPECT_EQ(View->Report()->header()->sectionSize(c.column), c.width) << c.column;
  }
  AddFile("Song", 2000);
  View->PopulateView();
  // The caption of column 3 spans columns 3 and 4. With stored widths 0 and 1024 that makes 1024,
  // and after column 3 is dragged to 100 it makes 1124.
  EXPECT_TRUE(View->FileRow(0)->MarkupOf(3).contains(QStringLiteral("Width='1024'")));
  // A new width is stored once the drag settles; the captions take it at once, without a refill.
  QSignalSpy refills(View.get(), &CVexmiraMediaView::Populated);
  View->Report()->header()->resizeSection(3, 100);
  EXPECT_TRUE(View->FileRow(0)->MarkupOf(3).contains(QStringLiteral("Width='1124'")));
  // Storing is delayed, hence the wait. The fallback -5 can never be a stored width, so a missing
  // entry is not mistaken for one.
  QTRY_COMPARE_WITH_TIMEOUT(CProfile::GetInt(section, QStringLiteral("columnWidth_3"), -5), 100, 5000);
  EXPECT_EQ(refills.count(), 0);
  // The defaults come back without being stored.
  View->SetDefaultColumnWidths();
  EXPECT_EQ(View->Report()->header()->sectionSize(3), 70);
  // The profile still holds the dragged 100 while the header shows the default 70.
  EXPECT_EQ(CProfile::GetInt(section, QStringLiteral("columnWidth_3"), -5), 100);
}

// A click on the Artist or Genre header orders the rows by their values
// (the multi-value columns), the second click the other way.
TEST_F(ItemListTest, HeaderClickSortsTheMultiValueColumns) {
  // Small and capital initials are mixed on purpose. Sorting by character code would put "adam"
  // and "ambient" last, while the expected orders need case to be ignored.
  const struct {
    const char* title;
    const char* artist;
    const char* genre;
  } songs[] = {{"One", "Zoe", "Blues"}, {"Two", "adam", "Rock"}, {"Three", "Mia", "ambient"}};
  for (const auto& song : songs) {
    CDBItemFile file;
    file.Type = 10;
    file.Path = Root() + "media/" + song.title + ".mp3";
    file.Title = file.SortTitle = song.title;
    file.FileName = std::string(song.title) + ".mp3";
    // Writes one value into each list, with kind 4 for the artist and 3 for the genre.
    for (auto [list, value, kind] : {std::tuple{&file.Artists, song.artist, 4}, std::tuple{&file.Genres, song.genre, 3}}) {
      auto entry = std::make_unique<CDBMetadata>();
      entry->Data = value;
      entry->DataType = kind;
      list->push_back(std::move(entry));
    }
    ASSERT_GT(m_db->AddFile(file, Folder), 0);
  }
  MakeView();
  View->show();
  View->PopulateView();
  QHeaderView* header = View->Report()->header();
  // Aims at the middle of the section, since a press near its edge would resize the column. The
  // position is worked out at each click because widths can change.
  const auto click = [header](int column) {
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2));
  };
  // Column 5 gives adam, Mia, Zoe, hence Two, Three, One. Column 9 gives ambient, Blues, Rock,
  // hence Three, One, Two.
  const struct {
    int column;
    QStringList ascending;
  } cases[] = {{5, {"Two", "Three", "One"}}, {9, {"Three", "One", "Two"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    // Column 9 is clicked while column 5 is still sorted descending, and a newly clicked column
    // has to start ascending all the same.
    click(c.column);
    EXPECT_EQ(Titles(), c.ascending);
    click(c.column);
    QStringList descending = c.ascending;
    std::reverse(descending.begin(), descending.end());
    EXPECT_EQ(Titles(), descending);
  }
}

TEST_F(ItemListTest, HeaderSortAndNoSort) {
  AddSubfolder("Zeta", 1);
  AddFile("Song 10", 2001);
  // The small initial and the one-digit number check that sorting ignores case and compares digits
  // as numbers.
  AddFile("song 2", 1999);
  AddFile("Song 1", 2005);
  MakeView();
  View->PopulateView();
  // The order as loaded, kept to show later that "No Sort" really returns to it.
  const QStringList loaded = Titles();
  ASSERT_EQ(loaded.first(), QStringLiteral("Zeta"));

  View->SortBy(1, CVexmiraMediaView::ESort::kDescending);
  // Numbers run 10, 2, 1; a plain text comparison would place "song 2" above "Song 10". "Zeta"
  // leads by its letter, not because it is a folder.
  EXPECT_EQ(Titles(), (QStringList{"Zeta", "Song 10", "song 2", "Song 1"}));
  View->SortBy(14, CVexmiraMediaView::ESort::kAscending);  // Year: the folder's 0 first
  EXPECT_EQ(Titles(), (QStringList{"Zeta", "song 2", "Song 10", "Song 1"}));
  View->SortBy(14, CVexmiraMediaView::ESort::kDescending);
  // Folders take part in this sort like files: the years run 2005, 2001, 1999 and then the
  // folder's 0.
  EXPECT_EQ(Titles().last(), QStringLiteral("Zeta"));
  // The sort holds across a refill; the picture column does not sort.
  View->PopulateView();
  EXPECT_EQ(Titles().last(), QStringLiteral("Zeta"));
  View->SortBy(0, CVexmiraMediaView::ESort::kAscending);
  // Column 14 is still the sort column, so the request for column 0 was ignored and did not clear
  // the sort.
  EXPECT_EQ(View->Proxy()->sortColumn(), 14);
  View->SortBy(-1, CVexmiraMediaView::ESort::kNone);
  EXPECT_EQ(Titles(), loaded);
  EXPECT_FALSE(View->Report()->header()->isSortIndicatorShown());

  // The header's menu: its entries by their texts, over the column clicked.
  auto choose = [this](const QString& text, int column) {
    // The menu runs its own event loop inside OnHeaderRightClick, so the choice has to be
    // scheduled beforehand and fires while the menu is open.
    QTimer::singleShot(50, [text] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(menu, nullptr);
      for (QAction* action : menu->actions())
        if (action->text() == text) menu->setActiveAction(action);
      // Return triggers the entry made active above, as a user's key press would.
      QTest::keyClick(menu, Qt::Key_Return);
    });
    // Never left waiting on the menu.
    QTimer::singleShot(3000, [] {
      if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    });
    QHeaderView* header = View->Report()->header();
    // Five pixels into the section, so the menu belongs to that column.
    View->OnHeaderRightClick(QPoint(header->sectionViewportPosition(column) + 5, 5));
  };
  View->show();
  choose(QStringLiteral("Sort Descending"), 1);
  EXPECT_EQ(Titles(), (QStringList{"Zeta", "Song 10", "song 2", "Song 1"}));
  EXPECT_TRUE(View->Report()->header()->isSortIndicatorShown());
  choose(QStringLiteral("No Sort"), 1);
  EXPECT_EQ(Titles(), loaded);
}

TEST_F(ItemListTest, ShowDescriptionsTogglesThePreviewLine) {
  AddFile("Described", 2000, "Line one\r\nLine two\nthree");
  AddFile("Plain", 2000);
  MakeView();
  View->show();
  View->PopulateView();
  QApplication::processEvents();
  const CFileRecord* described = View->FileRow(View->FindFileRow(View->FileRow(0)->File().ID));
  // A carriage return with line feed becomes one space, while a lone line feed stays as a line
  // break in the preview.
  EXPECT_EQ(View->FileRow(0)->Preview.toStdString(), "Line one Line two\nthree");
  const QModelIndex first = View->Proxy()->index(0, 0);
  const int closed = View->Report()->visualRect(first).height();
  // 56 pixels is the height of a row with neither preview line nor stream list; the other checks
  // measure growth against it.
  EXPECT_EQ(closed, 56);
  CCommandState state;
  // The return value says that the view knows the command; whether it is enabled or checked
  // arrives in `state`.
  ASSERT_TRUE(View->OnUpdateCommand(vxm::cmd::kShowDescriptions, state));
  EXPECT_TRUE(state.enabled);
  EXPECT_FALSE(state.checked);

  ASSERT_TRUE(View->OnCommand(vxm::cmd::kShowDescriptions));
  // The new row heights are laid out by events, so these run before the rectangle is measured.
  QApplication::processEvents();
  EXPECT_GT(View->Report()->visualRect(first).height(), closed);
  // A row without a description keeps its height.
  EXPECT_EQ(View->Report()->visualRect(View->Proxy()->index(1, 0)).height(), 56);
  View->OnUpdateCommand(vxm::cmd::kShowDescriptions, state);
  EXPECT_TRUE(state.checked);
  View->OnCommand(vxm::cmd::kShowDescriptions);
  QApplication::processEvents();
  EXPECT_EQ(View->Report()->visualRect(first).height(), closed);
  (void)described;
}

TEST_F(ItemListTest, ClickOnTheTypeLineShowsTheStreamList) {
  // Four streams give the "Type" line a list to unfold.
  AddFile("Streams", 2000, "", 4);
  MakeView();
  View->show();
  View->PopulateView();
  QApplication::processEvents();
  CItemReport* report = View->Report();
  const QRect row = report->visualRect(View->Proxy()->index(0, 1));
  // Twenty pixels in from the right end of column 2.
  const int x = report->header()->sectionViewportPosition(2) + report->header()->sectionSize(2) - 20;
  // The title line does not toggle.
  EXPECT_FALSE(report->ToggleAt(QPoint(x, row.top() + 4)));
  EXPECT_FALSE(View->RowRecord(0)->ShowCollapsed);
  QPoint typeLine;
  // The line's height is not fixed here, so the row is probed downwards in steps of two pixels.
  // ToggleAt already switches the list when it hits, so the loop has to stop at the first hit; a
  // second one would close it again.
  for (int y = row.top(); y < row.top() + 56 && typeLine.isNull(); y += 2) {
    if (report->ToggleAt(QPoint(x, y))) typeLine = QPoint(x, y);
  }
  ASSERT_FALSE(typeLine.isNull());
  // Despite its name, the flag is true while the stream list is showing, as the height check below
  // confirms.
  EXPECT_TRUE(View->RowRecord(0)->ShowCollapsed);
  QApplication::processEvents();
  EXPECT_GT(report->visualRect(View->Proxy()->index(0, 0)).height(), 56);
  // A real click on the same line hides it again.
  QTest::mouseClick(report->viewport(), Qt::LeftButton, Qt::NoModifier, typeLine);
  EXPECT_FALSE(View->RowRecord(0)->ShowCollapsed);
}

TEST_F(ItemListTest, RefreshKeepsASingleSelection) {
  AddFile("One", 2000);
  const int64_t two = AddFile("Two", 2000);
  MakeView();
  View->PopulateView();
  // Rows are found by file id, since a refill may place a file elsewhere.
  View->SelectRow(View->FindFileRow(two));
  View->PopulateView();
  QModelIndexList selected = View->Report()->selectionModel()->selectedRows();
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(View->FileRow(selected.front().row())->File().ID, two);
  View->Report()->selectAll();
  View->PopulateView();
  // Only a single selection is carried over. With both rows selected the refill ends with none, so
  // later tests select again after a refill.
  EXPECT_TRUE(View->Report()->selectionModel()->selectedRows().isEmpty());
}

// The rules are plain functions of the selected rows, so they are checked here without a view or a
// library.
TEST(ItemCommandRulesTest, EnableAndCheckRules) {
  // The members are given in the order folder flag, type, rating, parental level.
  auto file = [](int rating, int parental, int type = 10) { return CSelectedItem{false, type, rating, parental}; };
  auto folder = [](int parental) { return CSelectedItem{true, 32, 0, parental}; };
  struct Case {
    std::vector<CSelectedItem> rows;
    int value;  // ranking value / MPAA level looked at
    // Ranking is off as soon as a folder is selected, and checked only when each selected file has
    // the value. Nothing selected leaves it enabled but unchecked. Resetting the play count is off
    // for folders and for types 50 and 60, properties need exactly one row, and deletion needs at
    // least one.
    bool rankingEnabled, rankingChecked, mpaaChecked, resetEnabled, properties, deletion;
  };
  const Case cases[] = {
      {{file(7, 3), file(7, 3)}, 7, true, true, true, true, false, true},
      {{file(7, 3), file(8, 3)}, 7, true, false, true, true, false, true},
      {{file(7, 3), folder(3)}, 7, false, false, true, false, false, true},
      {{file(0, 0)}, 0, true, true, true, true, true, true},
      {{}, 0, true, false, false, true, false, false},
      {{file(5, 2, 50)}, 5, true, true, true, false, true, true},
      {{file(5, 2, 60), folder(2)}, 2, false, false, true, false, false, true},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    CItemSelection selection{c.rows};
    const CCommandState ranking = RankingRule(c.value, selection);
    EXPECT_EQ(ranking.enabled, c.rankingEnabled) << i;
    EXPECT_EQ(ranking.checked, c.rankingChecked) << i;
    // The level asked for is that of the first row, or 0 without rows; `value` goes to the ranking
    // rule alone.
    const int level = c.rows.empty() ? 0 : c.rows.front().parental;
    // The MPAA commands stay enabled in each case, even for folders and for an empty selection.
    EXPECT_TRUE(MpaaRule(level, selection).enabled) << i;
    EXPECT_EQ(MpaaRule(level, selection).checked, c.mpaaChecked) << i;
    EXPECT_EQ(ResetPlayCountRule(selection).enabled, c.resetEnabled) << i;
    EXPECT_EQ(PropertiesRule(selection).enabled, c.properties) << i;
    EXPECT_EQ(DeleteRule(selection).enabled, c.deletion) << i;
  }
}

TEST_F(ItemListTest, DeleteAsksWithCountsAndActsOnTheAnswer) {
  const int64_t a = AddSubfolder("A", 1);
  const int64_t b = AddSubfolder("B", 2);
  std::vector<int64_t> files = {AddFile("F1", 1), AddFile("F2", 2), AddFile("F3", 3)};
  MakeView();
  View->PopulateView();
  // Selects two folders and three files, the numbers the link texts must show.
  View->Report()->selectAll();
  Prompt.Answers = {vxm::prompt::kIdCancel};
  View->OnCommand(vxm::cmd::kDelete);
  ASSERT_EQ(Prompt.Requests.size(), 1u);
  // Refers to an element of the prompt's list, so it is read before the next command adds a
  // request.
  const CPromptRequest& ask = Prompt.Requests.front();
  ASSERT_EQ(ask.links.size(), 3u);
  EXPECT_TRUE(ask.links[0].text.startsWith(QStringLiteral("Delete 2 selected folder(s) only\n")));
  EXPECT_TRUE(ask.links[1].text.startsWith(QStringLiteral("Delete 2 selected folder(s) and 3 selected file(s)\n")));
  EXPECT_TRUE(ask.links[2].text.startsWith(QStringLiteral("Delete 3 selected file(s)\n")));
  EXPECT_EQ(ask.defaultId, 101);
  // Cancel must not reach the tree.
  EXPECT_TRUE(Tree.Deleted.empty());

  // Files only, "remove from playlist": unlinked from the tree's folder, kept in the library.
  Tree.Selected = Folder;
  View->PopulateView();
  // FileRow is null for folder rows, and the third file is left out, so exactly two files are
  // added to the selection.
  for (int row = 0; row < View->RowCount(); ++row)
    if (View->FileRow(row) && View->FileRow(row)->File().ID != files[2])
      View->Report()->selectionModel()->select(View->Proxy()->index(row, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // 104 is the "remove from playlist" link. It is also the default when only files are selected,
  // where the mixed selection defaulted to 101.
  Prompt.Answers = {104};
  View->OnCommand(vxm::cmd::kDelete);
  EXPECT_EQ(Prompt.Requests.back().defaultId, 104);
  ASSERT_EQ(Prompt.Requests.back().links.size(), 2u);
  EXPECT_TRUE(Prompt.Requests.back().links[0].text.startsWith(QStringLiteral("Delete 2 selected file(s)\n")));
  EXPECT_TRUE(
      Prompt.Requests.back().links[1].text.startsWith(QStringLiteral("Remove 2 selected file(s) from playlist\n")));
  // The links are removed on a worker, so the library is read only after it has finished.
  ASSERT_TRUE(View->WaitIdle(10000));
  // The one link left is the third file's. The entry of the first file must still be in Files,
  // which separates removal from deletion.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM FilesToFolders WHERE FolderID=" + std::to_string(Folder)), 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM Files WHERE ID=" + std::to_string(files[0])), 1);
  EXPECT_EQ(View->RowCount(), 3);  // refilled: two folders, one file
  (void)a;
  (void)b;
}

TEST_F(ItemListTest, RankingRunsOnAWorkerAndARefillWaitsForIt) {
  std::vector<int64_t> files;
  for (int i = 0; i < 250; ++i) files.push_back(AddFile("Song " + std::to_string(i), 2000));
  MakeView();
  View->PopulateView();
  View->Report()->selectAll();
  QSignalSpy refills(View.get(), &CVexmiraMediaView::Populated);
  // The ranking commands have consecutive ids, so the first one plus 7 sets a rating of 7.
  View->OnCommand(vxm::cmd::kFirstRanking + 7);
  // Asked while the worker writes: applied once after it, never inside it.
  View->PopulateView();
  EXPECT_EQ(refills.count(), 0);
  CCommandState state;
  View->OnUpdateCommand(vxm::cmd::kFirstRanking + 7, state);
  // The rows would allow the command, but it is off while the worker runs, so a second change
  // cannot start on top of the first.
  EXPECT_FALSE(state.enabled);
  ASSERT_TRUE(View->WaitIdle(20000));
  // The refill asked for during the work happens once, with no second one for the end of the
  // ranking.
  EXPECT_EQ(refills.count(), 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM Files WHERE Rating=7"), 250);
  // The refill dropped the selection of many rows, and without rows the command would not be
  // checked.
  View->Report()->selectAll();
  View->OnUpdateCommand(vxm::cmd::kFirstRanking + 7, state);
  EXPECT_TRUE(state.enabled);
  EXPECT_TRUE(state.checked);
}

TEST_F(ItemListTest, DragOfAGeneratedFolderIsRefused) {
  AddFile("One", 1);
  // Type 31 with subtype 8 marks the folder as generated, which is what bars it from dragging.
  const int64_t generated = m_db->InsertFolder(31, Folder, 1, 0, true, "Generated", "", 8, 0, 0, "");
  MakeView();
  View->PopulateView();
  std::vector<const CReportRecord*> records;
  // The records belong to the view and are only borrowed, so they are used before the list is
  // filled again.
  for (int row = 0; row < View->RowCount(); ++row) records.push_back(View->RowRecord(row));
  // One generated folder refuses the whole drag, the file beside it included. No ids are kept and
  // the tree's drag timer is not started.
  EXPECT_FALSE(View->OnBeginDrag(records));
  EXPECT_TRUE(View->DraggedFileIds().empty());
  EXPECT_EQ(Tree.Drags, 0);
  // Takes out the folder rows, leaving the single file, which may be dragged.
  records.erase(std::remove_if(records.begin(), records.end(),
                               [](const CReportRecord* r) { return dynamic_cast<const CFolderRecord*>(r); }),
                records.end());
  EXPECT_TRUE(View->OnBeginDrag(records));
  EXPECT_EQ(View->DraggedFileIds().size(), 1u);
  EXPECT_EQ(View->DragSourceFolder(), Folder);
  // A drag that ends as a move unlinks the files from the folder it began in. No drop is played
  // here, so the folder ends with no links at all.
  View->OnEndDrag(Qt::MoveAction);
  ASSERT_TRUE(View->WaitIdle(10000));
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM FilesToFolders WHERE FolderID=" + std::to_string(Folder)), 0);
  (void)generated;
}

TEST_F(ItemListTest, MpaaRatingAsksOnceAndReachesWholeTrees) {
  struct Case {
    int answer;
    int below;  // the level the folder's sub-folder and files end with
  };
  // 101 applies the level to everything below the folder, so the sub-folder and its file end with
  // 5. 102 keeps it to the selected rows and they stay at 0.
  const Case cases[] = {{101, 5}, {102, 0}};
  for (const Case& c : cases) {
    const int64_t top = AddSubfolder("Top" + std::to_string(c.answer), 1);
    const int64_t sub = m_db->InsertFolder(32, top, 1, 0, true, "Sub", "", 5, 0, 0, "/x/");
    // This file lies two levels below the list's folder and is not a row itself, so only a walk
    // through the whole tree can reach it.
    CDBItemFile deep;
    deep.Type = 10;
    deep.Path = Root() + "deep" + std::to_string(c.answer) + ".mp3";
    deep.Title = "Deep";
    const int64_t deepId = m_db->AddFile(deep, sub);
    const int64_t direct = AddFile("Direct" + std::to_string(c.answer), 1);
    MakeView();
    View->PopulateView();
    View->Report()->selectAll();
    // Cleared in each pass, so the count below covers this pass alone.
    Prompt.Requests.clear();
    Prompt.Answers = {c.answer};
    // The command ids follow the levels, so plus 5 stands for level 5.
    View->OnCommand(vxm::cmd::kNoParentalRating + 5);
    ASSERT_TRUE(View->WaitIdle(10000));
    // In the second pass the first pass's folder is still listed, so two folder rows are selected
    // and there must still be one question.
    ASSERT_EQ(Prompt.Requests.size(), 1u) << "asked once for all folder rows";
    EXPECT_EQ(Prompt.Requests.front().links.size(), 2u);
    EXPECT_EQ(Scalar("SELECT Parental FROM Folders WHERE ID=" + std::to_string(top)), 5);
    // The file is itself a selected row, so it gets the level with either answer.
    EXPECT_EQ(Scalar("SELECT Parental FROM Files WHERE ID=" + std::to_string(direct)), 5);
    EXPECT_EQ(Scalar("SELECT Parental FROM Folders WHERE ID=" + std::to_string(sub)), c.below);
    EXPECT_EQ(Scalar("SELECT Parental FROM Files WHERE ID=" + std::to_string(deepId)), c.below);
    // The tree hears of the sub-folder's level only when the whole tree was changed.
    EXPECT_EQ(Tree.Parental.count(sub), c.answer == 101 ? 1u : 0u);
    View.reset();
  }
}

TEST_F(ItemListTest, PropertiesAndDoubleClick) {
  const int64_t sub = AddSubfolder("Sub", 1);
  CDBItemFile url;
  // Type 50 is an online URL, with a web address in place of a disk path.
  url.Type = 50;
  url.Path = "http://radio.invalid/a";
  url.Title = "Radio";
  const int64_t urlId = m_db->AddFile(url, Folder);
  const int64_t song = AddFile("Song", 1);
  MakeView();
  View->PopulateView();
  // A folder row opens that folder in the tree.
  View->OnReportDblClick(View->FindFolderRow(sub));
  EXPECT_EQ(Tree.Selected, sub);
  // Opening the sub-folder changed the fake tree's selection, so it is set back before the list is
  // filled again.
  Tree.Selected = Folder;
  View->PopulateView();
  // An online URL accepted with a change is stored and the list refilled.
  Dialogs.Result.accepted = true;
  Dialogs.Result.changed = true;
  View->OnReportDblClick(View->FindFileRow(urlId));
  EXPECT_EQ(Dialogs.Files, 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM Files WHERE Title='Edited' AND ID=" + std::to_string(urlId)), 1);
  // "defaultDoubleClick" 1 plays instead of opening the properties.
  CProfile::WriteInt(QStringLiteral("Settings"), QStringLiteral("defaultDoubleClick"), 1);
  ASSERT_GE(View->FindFileRow(song), 0);
  View->OnReportDblClick(View->FindFileRow(song));
  // Still 1: the double click played the file and opened no dialog.
  EXPECT_EQ(Dialogs.Files, 1);
  EXPECT_EQ(Tree.Selected, Folder);
  CProfile::WriteInt(QStringLiteral("Settings"), QStringLiteral("defaultDoubleClick"), 0);
  // The same view now opens the properties, so the setting is read at each double click and not
  // once at the start.
  View->OnReportDblClick(View->FindFileRow(song));
  EXPECT_EQ(Dialogs.Files, 2);
  // A folder's new rating is offered for the whole tree; "only the selected" keeps it on the folder.
  Dialogs.Result.parentalChanged = true;
  View->SelectRow(View->FindFolderRow(sub));
  Prompt.Answers = {102};
  ASSERT_TRUE(View->OnCommand(vxm::cmd::kProperties));
  EXPECT_EQ(Dialogs.Folders, 1);
  // 4 is the level the fake dialog writes into the folder.
  EXPECT_EQ(Scalar("SELECT Parental FROM Folders WHERE ID=" + std::to_string(sub)), 4);
  EXPECT_EQ(Prompt.Requests.back().mainInstruction.left(20), QStringLiteral("You can apply a new "));
}

// A stored folder's new title reaches its tree entry; a generated folder of a
// tree playlist is edited through that playlist, and without one nothing opens.
TEST_F(ItemListTest, FolderPropertiesReachTheTreeAndGeneratedFoldersEditTheirPlaylist) {
  const int64_t sub = AddSubfolder("Sub", 1);
  // Both type 31 folders are put directly under the fixture folder. The link between them comes
  // only from the fake tree's TreeRoot, which is 0 at first.
  const int64_t playlist = m_db->InsertFolder(31, Folder, 2, 0, true, "By Genre", "", 7, 0, 0, "");
  const int64_t generated = m_db->InsertFolder(31, Folder, 3, 0, true, "Rock", "", 8, 0, 0, "");
  MakeView();
  View->PopulateView();
  Dialogs.Result.accepted = Dialogs.Result.changed = true;
  View->SelectRow(View->FindFolderRow(sub));
  ASSERT_TRUE(View->OnCommand(vxm::cmd::kProperties));
  EXPECT_EQ(Tree.Retitled[sub], "Sub (edited)");

  View->SelectRow(View->FindFolderRow(generated));
  View->OnCommand(vxm::cmd::kProperties);
  EXPECT_EQ(Dialogs.Folders, 1);  // no tree playlist above it
  Tree.TreeRoot = playlist;
  View->SelectRow(View->FindFolderRow(generated));
  View->OnCommand(vxm::cmd::kProperties);
  EXPECT_EQ(Dialogs.Folders, 2);
  // The edited folder is the playlist above, although the generated folder was the selected row.
  EXPECT_EQ(Dialogs.EditedFolder, playlist);
  EXPECT_EQ(Tree.Retitled[playlist], "By Genre (edited)");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM Folders WHERE Title='By Genre (edited)' AND ID=" + std::to_string(playlist)), 1);
}

TEST_F(ItemListTest, QuickFilterShowsMatchingRows) {
  AddFile("Blue Moon", 1);
  AddFile("Red Sky", 1);
  AddFile("Moonlight", 1);
  MakeView();
  QLineEdit filter;
  // Attached before the first fill. Later text changes reach the list through the line edit
  // itself.
  View->AttachQuickFilter(&filter);
  View->PopulateView();
  filter.setText(QStringLiteral("moon"));
  // The filter may take effect some time after the typing, hence the wait. "moon" ignores case and
  // matches anywhere in the title: "Blue Moon" and "Moonlight".
  QTRY_COMPARE_WITH_TIMEOUT(View->RowCount(), 2, 2000);
  View->PopulateView();
  // The refill keeps the filter, so "Red Sky" stays hidden.
  EXPECT_EQ(View->RowCount(), 2);
  filter.clear();
  QTRY_COMPARE_WITH_TIMEOUT(View->RowCount(), 3, 2000);
}

TEST(ItemCommandRulesTest, FileCommandRules) {
  // A subtitle id of -1 means burned-in subtitles are switched off for the file; 0 means none has
  // been chosen.
  auto file = [](int type, int subtype = 0, int64_t subtitle = 0) {
    return CSelectedItem{false, type, 0, 0, subtype, subtitle};
  };
  const CSelectedItem folder{true, 32, 0, 0, 0, 0};
  struct Case {
    std::vector<CSelectedItem> rows;
    bool play, info, transcode, fileRows, onlineThumb, onlineMeta, rename, burnOn, burnOnChecked, burnOffChecked;
    bool selectedFileRows;
  };
  // Commands that would do nothing are disabled: with nothing selected only
  // the reloads (which refill the list) stay; a rename needs exactly one file.
  const Case cases[] = {
      {{file(11)}, true, true, true, true, true, true, true, true, true, false, true},
      {{file(50)}, false, true, false, true, false, false, true, true, true, false, true},
      {{file(11, 12)}, true, false, true, true, true, true, true, true, true, false, true},
      {{file(10, 0, -1), file(11, 0, -1)}, false, false, true, true, true, false, false, true, false, true, true},
      {{file(10, 0, 0), file(11, 0, -1)}, false, false, true, true, true, false, false, true, false, false, true},
      {{file(12)}, true, true, true, true, false, false, true, true, true, false, true},
      {{folder}, false, false, false, false, false, false, false, false, false, false, false},
      {{folder, file(11)}, false, false, false, false, false, false, false, false, false, false, false},
      {{}, false, false, false, true, true, true, false, false, false, true, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const CItemSelection s{c.rows};
    // Playing needs exactly one file and is off for type 50, whose file information stays
    // available.
    EXPECT_EQ(PlayLocallyRule(s).enabled, c.play) << i;
    EXPECT_EQ(FileInformationRule(s).enabled, c.info) << i;
    EXPECT_EQ(TranscodeRule(s).enabled, c.transcode) << i;
    EXPECT_EQ(FileRowsRule(s).enabled, c.fileRows) << i;
    EXPECT_EQ(OnlineThumbnailRule(s).enabled, c.onlineThumb) << i;
    EXPECT_EQ(OnlineMetadataRule(s).enabled, c.onlineMeta) << i;
    EXPECT_EQ(RenameRule(s).enabled, c.rename) << i;
    // The first argument picks the "on" or the "off" command. "On" is checked when no selected
    // file has -1, "off" when all of them have it, so a mix of 0 and -1 checks neither. With
    // nothing selected "off" reads as checked, but "on" is disabled.
    EXPECT_EQ(BurnedInSubtitlesRule(true, s).enabled, c.burnOn) << i;
    EXPECT_EQ(BurnedInSubtitlesRule(true, s).checked, c.burnOnChecked) << i;
    EXPECT_EQ(BurnedInSubtitlesRule(false, s).checked, c.burnOffChecked) << i;
    // Differs from FileRowsRule only for an empty selection, where the reloads may run but
    // commands that need rows may not. A folder among the rows turns both off.
    EXPECT_EQ(SelectedFileRowsRule(s).enabled, c.selectedFileRows) << i;
  }
}

TEST_F(ItemListTest, FileCommandsWithoutDialogs) {
  const int64_t video = AddFile("Clip", 1);
  MakeView();
  View->PopulateView();
  View->SelectRow(View->FindFileRow(video));
  const std::string path = View->FileRow(0)->File().Path;
  // Played and shown through the desktop.
  ASSERT_TRUE(View->OnCommand(vxm::cmd::kPlayLocally));
  ASSERT_TRUE(View->OnCommand(vxm::cmd::kOpenContainingFolder));
  EXPECT_EQ(Desktop.Opened, QStringList{QString::fromStdString(path)});
  EXPECT_EQ(Desktop.Shown, QStringList{QString::fromStdString(path)});
  // Burned-in subtitles: none chosen reads as on; off stores -1.
  CCommandState state;
  View->OnUpdateCommand(vxm::cmd::kEnableBurnedInSubtitles, state);
  EXPECT_TRUE(state.checked);
  // Works on the selected row, and the change is written by a worker, so WaitIdle comes before the
  // value is read.
  View->OnCommand(vxm::cmd::kDisableBurnedInSubtitles);
  ASSERT_TRUE(View->WaitIdle(5000));
  EXPECT_EQ(m_db->GetFileSubtitleID(video, 0), -1);
  View->SelectRow(View->FindFileRow(video));
  View->OnUpdateCommand(vxm::cmd::kDisableBurnedInSubtitles, state);
  EXPECT_TRUE(state.checked);
  // The online queue gets a thumbnail lookup with the artist and album.
  View->OnCommand(vxm::cmd::kReloadOnlineThumbnail);
  ASSERT_TRUE(View->WaitIdle(5000));
  // The online queue and the conversion jobs are read through the helper database, not through the
  // library.
  CDBHelper* helper = CDBHelper::GetDB(false);
  ASSERT_TRUE(helper && helper->IsOpen());
  CDBStatement queued(helper->Handle(), "SELECT FileID, ProcessingType FROM OnlineQueue");
  ASSERT_EQ(queued.Step(), SQLITE_ROW);
  EXPECT_EQ(queued.ColumnInt64(0), video);
  // Processing type 2 is how the thumbnail lookup is stored in the queue.
  EXPECT_EQ(queued.ColumnInt(1), 2);
  // An open read statement could keep the helper database locked, so it is closed before the next
  // writes.
  queued.Finalize();
  // Clearing every conversion job: each gets the cancel status.
  CDBTranscoding job;
  job.FileID = video;
  job.Origin = 1;
  job.Status = 1;
  ASSERT_GT(helper->AddTranscoding(job), 0);
  Prompt.Answers = {vxm::prompt::kIdCancel, 104};
  View->OnCommand(vxm::cmd::kClearTranscodingQueue);
  CDBStatement kept(helper->Handle(), "SELECT Status FROM Transcoding");
  ASSERT_EQ(kept.Step(), SQLITE_ROW);
  // The first of the two answers was Cancel, so the job keeps the status it was added with.
  EXPECT_EQ(kept.ColumnInt(0), 1);
  kept.Finalize();
  View->OnCommand(vxm::cmd::kClearTranscodingQueue);
  CDBStatement cancelled(helper->Handle(), "SELECT Status FROM Transcoding");
  ASSERT_EQ(cancelled.Step(), SQLITE_ROW);
  // Link 104 sets status 6. The row is kept with its new status instead of being deleted.
  EXPECT_EQ(cancelled.ColumnInt(0), 6);
  EXPECT_EQ(Prompt.Requests.back().links.size(), 4u);
}

TEST_F(ItemListTest, RenameOnDiskOffersTheNameToItsLastDot) {
  const std::string folder = Root() + "media/";
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
  CDBItemFile file;
  file.Type = 10;
  // Several dots in the name, of which only the last one separates the extension.
  file.Path = folder + "live.at.home.mp3";
  file.Title = "Live";
  file.ExtensionName = "mp3";
  // The rename is carried out on disk, so the file has to exist.
  ASSERT_TRUE(vxmtest::WriteFile(file.Path, "x"));
  const int64_t id = m_db->AddFile(file, Folder);
  MakeView();
  View->PopulateView();
  View->SelectRow(View->FindFileRow(id));
  Dialogs.NewName = QStringLiteral("renamed");
  ASSERT_TRUE(View->OnCommand(vxm::cmd::kRenameOnDisk));
  EXPECT_EQ(Dialogs.Offered, QStringLiteral("live.at.home"));
  // The dialog returned "renamed" without an extension, and ".mp3" was added back to it.
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(folder + "renamed.mp3")));
  std::string path, title;
  ASSERT_TRUE(m_db->GetFilePathAndTitle(id, path, title));
  // The library path has to follow the file, or the entry would point at a name that is gone.
  EXPECT_EQ(path, folder + "renamed.mp3");
}

// Without a queue of the caller's, the list hands re-filed files to the
// criteria thread of the workers it was given.
TEST_F(ItemListTest, ARatingChangeQueuesItsFilesOnTheWorkersCriteriaThread) {
  const int64_t one = AddFile("One", 2001);
  const int64_t two = AddFile("Two", 2002);
  MakeView();
  // The test empties this queue itself with TakePending to see what the list put in.
  CThreadProcessCriteria criteria(false);
  View->SetWorkers(CLibraryWorkers{nullptr, nullptr, &criteria});
  // Works from a folder id and needs no selected rows; level 3 goes to the folder and what lies
  // below it.
  View->ApplyParentalRecursively(Folder, 3);
  ASSERT_TRUE(View->WaitIdle(10000));
  std::set<int64_t> queued;
  // Collected as a set, since the order in which the files are queued does not matter here.
  for (const auto& entry : criteria.TakePending()) queued.insert(entry.first);
  EXPECT_EQ(queued, (std::set<int64_t>{one, two}));
}

// Copy leaves the library alone; Move with 102 moves the file and its path,
// with 101 only the path; Cancel in the folder browser changes nothing.
TEST_F(ItemListTest, CopyAndMoveToDiskFolder) {
  const std::string from = Root() + "media/";
  const std::string to = Root() + "target";
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(from)));
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(to)));
  // An `answer` of 0 means that no prompt answer is prepared. The last three members tell what
  // must be true afterwards of the source file, the target file and the library path.
  struct CCase {
    const char* name;
    int command;
    int answer;
    bool choose;
    bool sourceKept;
    bool targetMade;
    bool pathMoved;
  };
  const CCase cases[] = {
      {"copied", vxm::cmd::kCopyToDiskFolder, 0, true, true, true, false},
      {"moved", vxm::cmd::kMoveToDiskFolder, 102, true, false, true, true},
      {"pathonly", vxm::cmd::kMoveToDiskFolder, 101, true, true, false, true},
      {"cancelled", vxm::cmd::kMoveToDiskFolder, 102, false, true, false, false},
      {"refused", vxm::cmd::kMoveToDiskFolder, vxm::prompt::kIdCancel, true, true, false, false},
  };
  // One view serves all the cases, and each case adds a file of its own, so the results do not
  // mix.
  MakeView();
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.name);
    CDBItemFile file;
    file.Type = 10;
    file.Path = from + c.name + ".mp3";
    file.Title = c.name;
    ASSERT_TRUE(vxmtest::WriteFile(file.Path, "x"));
    const int64_t id = m_db->AddFile(file, Folder);
    View->PopulateView();
    View->SelectRow(View->FindFileRow(id));
    // An empty choice makes the fake folder browser report Cancel.
    Dialogs.Chosen = c.choose ? QString::fromStdString(to) : QString();
    // The "cancelled" case never reaches the prompt, so its answer would otherwise be left over
    // for the next case.
    Prompt.Answers.clear();
    if (c.answer) Prompt.Answers = {c.answer};
    ASSERT_TRUE(View->OnCommand(c.command));
    const std::string target = to + "/" + c.name + ".mp3";
    // Disk and library are checked apart. In "pathonly" the file stays where it was and no target
    // is made, yet the library points at the target.
    EXPECT_EQ(QFileInfo::exists(QString::fromStdString(file.Path)), c.sourceKept);
    EXPECT_EQ(QFileInfo::exists(QString::fromStdString(target)), c.targetMade);
    std::string path, title;
    ASSERT_TRUE(m_db->GetFilePathAndTitle(id, path, title));
    EXPECT_EQ(path, c.pathMoved ? target : file.Path);
  }
  // The browser opens at the last target.
  EXPECT_EQ(Dialogs.Started, QString::fromStdString(to));
  EXPECT_EQ(CProfile::GetString(QStringLiteral("Settings"), QStringLiteral("lastCopyFolder")),
            QString::fromStdString(to));
}

// Reloads hand each file to the file queue with the command's settings; the
// thumbnail and metadata reloads also to the criteria thread.
TEST_F(ItemListTest, ReloadsQueueTheFilesWithTheirSettings) {
  const int64_t id = AddFile("Clip", 1);
  MakeView();
  CThreadProcessFiles files(false, nullptr, nullptr);
  CThreadProcessCriteria criteria(false);
  View->SetWorkers(CLibraryWorkers{&files, nullptr, &criteria});
  struct CCase {
    int command;
    // The first four members give the expected item settings; the last tells whether the file goes
    // to the criteria thread as well.
    bool reloadArt, metadata, makeThumbnail, subtitles, criteria;
  };
  const CCase cases[] = {
      {vxm::cmd::kReloadThumbnail, true, false, true, false, true},
      {vxm::cmd::kReloadMetadata, false, true, false, false, true},
      {vxm::cmd::kReloadSubtitles, false, false, false, true, false},
  };
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.command);
    View->PopulateView();
    View->SelectRow(View->FindFileRow(id));
    CCommandState state;
    ASSERT_TRUE(View->OnUpdateCommand(c.command, state));
    EXPECT_TRUE(state.enabled);
    ASSERT_TRUE(View->OnCommand(c.command));
    // Taking the items also empties the queue, so each pass sees just the one item of its own
    // command.
    const auto items = files.TakePending();
    ASSERT_EQ(items.size(), 1u);
    const CDBItemToProcess& item = *items.front();
    EXPECT_EQ(item.ItemID, id);
    EXPECT_EQ(item.Path, Root() + "media/Clip.mp3");
    EXPECT_TRUE(item.IsMaintain);
    EXPECT_FALSE(item.Setting1 || item.Setting2);
    // Setting5 needs both: the thumbnail command and the user's stored setting. The other two
    // reloads leave it off whatever is stored.
    EXPECT_EQ(item.Setting5, c.reloadArt && Configured().Setting5);
    EXPECT_TRUE(item.Setting3);
    EXPECT_EQ(item.Setting4, c.reloadArt);
    EXPECT_EQ(item.Setting6, c.metadata);
    EXPECT_EQ(item.Setting7, c.makeThumbnail);
    EXPECT_EQ(item.Setting8, c.subtitles);
    // Setting9 is taken from the stored settings for each of the three commands.
    EXPECT_EQ(item.Setting9, Configured().Setting9);
    // Subtitles alone do not queue the file for the criteria thread.
    EXPECT_EQ(criteria.TakePending().size(), c.criteria ? 1u : 0u);
  }
}

// A disk folder whose extensions changed is scanned again only on "update now".
TEST_F(ItemListTest, ChangedDiskFolderExtensionsOfferAnUpdate) {
  const int64_t sub = AddSubfolder("Disk", 1);
  MakeView();
  Dialogs.Result.accepted = true;
  Dialogs.Result.changed = true;
  Dialogs.Result.extensionsChanged = true;
  // The two declining answers come first. Since the recorded ids add up, the single entry expected
  // below can only come from 101.
  for (int answer : {102, vxm::prompt::kIdCancel, 101}) {
    View->PopulateView();
    View->SelectRow(View->FindFolderRow(sub));
    Prompt.Answers = {answer};
    ASSERT_TRUE(View->OnCommand(vxm::cmd::kProperties));
    EXPECT_EQ(Prompt.Requests.back().links.size(), 2u);
  }
  EXPECT_EQ(Tree.Updated, std::vector<int64_t>{sub});
  const CDBUpdateFolderSettings stored = Configured();
  const CDBUpdateFolderSettings& used = Tree.UpdateSettings;
  // Compared as lists of numbers, so one expectation covers all nine settings and a failure prints
  // them side by side.
  EXPECT_EQ(std::vector<int>({used.Setting1, used.Setting2, used.Setting3, used.Setting4, used.Setting5,
                              used.Setting6, used.Setting7, used.Setting8, used.Setting9}),
            std::vector<int>({stored.Setting1, stored.Setting2, stored.Setting3, stored.Setting4, stored.Setting5,
                              stored.Setting6, stored.Setting7, stored.Setting8, stored.Setting9}));
}

// "defaultDoubleClick" on a file: 2 queues to the selected renderers (none
// here: nothing happens), 3 opens the conversion dialog, any other value the
// properties.
TEST_F(ItemListTest, DoubleClickFollowsTheDefaultChoice) {
  const int64_t song = AddFile("Song", 1);
  MakeView();
  // Holds no renderers, so choice 2 has nowhere to send the file.
  CDevices devices;
  CCountingProcessDialogs process;
  View->SetProcessing(&process, &devices);
  struct CCase {
    int choice;
    int properties;
    int conversions;
  };
  // 2 opens nothing, 3 opens one conversion dialog, and the unknown 9 falls back to the
  // properties.
  const CCase cases[] = {{2, 0, 0}, {3, 0, 1}, {9, 1, 0}};
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.choice);
    // Both counters start again at 0, as the expected numbers are per case.
    Dialogs.Files = 0;
    process.Opened = 0;
    // Written while the view exists; the next double click has to follow the new value.
    CProfile::WriteInt(QStringLiteral("Settings"), QStringLiteral("defaultDoubleClick"), c.choice);
    View->PopulateView();
    View->SelectRow(View->FindFileRow(song));  // the click before the double click
    View->OnReportDblClick(View->FindFileRow(song));
    EXPECT_EQ(Dialogs.Files, c.properties);
    EXPECT_EQ(process.Opened, c.conversions);
  }
}

// Folders only: the three links without counts; 101 deletes the folder
// entries but no file.
TEST_F(ItemListTest, DeleteOfFoldersOnlyKeepsTheFiles) {
  const int64_t a = AddSubfolder("A", 1);
  // AddFile puts the file into the fixture folder, beside "A" and not inside it.
  const int64_t file = AddFile("Kept", 1);
  MakeView();
  View->PopulateView();
  View->SelectRow(View->FindFolderRow(a));
  Prompt.Answers = {101};
  View->OnCommand(vxm::cmd::kDelete);
  ASSERT_TRUE(View->WaitIdle(10000));
  const CPromptRequest& ask = Prompt.Requests.back();
  ASSERT_EQ(ask.links.size(), 3u);
  EXPECT_TRUE(ask.links[0].text.startsWith(QStringLiteral("Delete folder only\n")));
  EXPECT_TRUE(ask.links[2].text.startsWith(QStringLiteral("Delete files\n")));
  // The default is the first link, which removes the least.
  EXPECT_EQ(ask.defaultId, 101);
  // The deletion goes through the tree link, and the fake one only records the id.
  EXPECT_EQ(Tree.Deleted, std::vector<int64_t>{a});
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM Files WHERE ID=" + std::to_string(file)), 1);
}

}  // namespace
