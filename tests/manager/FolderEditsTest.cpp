// Folder properties in the running manager, each opened with F3 on the
// folder tree: a folder added to a disk folder with "+" is stored and walked;
// an OK that was refused and then cancelled leaves the folder as it was for
// the next OK; a playlist renamed onto a sibling's title is offered a free
// one; an external playlist given another code page is read again with it;
// after Add Disk Folder the counts follow what its walk brings in.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <fstream>

#include "core/db/DBFuncs.h"
#include "manager/RunningManagerEnv.h"
#include "manager/dialogs/DlgDiskFolder.h"
#include "manager/dialogs/DlgDynamicList.h"
#include "manager/dialogs/DlgExternalPlaylist.h"
#include "manager/dialogs/DlgPlaylist.h"
#include "manager/dialogs/DlgUpdateFolder.h"
#include "manager/shell/CommandIds.h"
#include "manager/shell/Msg.h"
#include "manager/views/FolderRecord.h"

namespace {

using namespace vxm::cmd;

class CFolderEditsTest : public CRunningManagerEnv {
protected:
  std::string MakeFolder(const std::string& name) {
    const std::string folder = Root() + name + "/";
    EXPECT_EQ(mkdir(folder.c_str(), 0700), 0);
    return folder;
  }
  void Exec(const std::string& sql) { ASSERT_EQ(CDBFuncs::SQLExecute(Db().Handle(), sql.c_str()), SQLITE_DONE) << sql; }
  std::string Column(const char* column, int64_t folder) {
    return Text(std::string("SELECT ") + column + " FROM Folders WHERE ID=" + std::to_string(folder));
  }
  // F3 with the folder selected in the tree; `act` answers the dialog of class T.
  template <class T>
  bool Properties(int64_t folder, std::function<void(T&)> act) {
    ClickFolder(folder);
    bool seen = false;
    OnNextDialog<T>([&](T& dialog) {
      seen = true;
      act(dialog);
      if (dialog.isVisible()) dialog.reject();
    });
    PressKey(&Tree(), Qt::Key_F3);
    return seen;
  }
};

TEST_F(CFolderEditsTest, AFolderAddedWithPlusIsStoredAndWalked) {
  if (!vxmtest::HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  const std::string first = MakeFolder("first");
  const std::string second = MakeFolder("second");
  ASSERT_FALSE(vxmtest::MakeWav(second, 1, "added.wav").empty());
  const int64_t disk = Folder(32, 1, "Clips", 4, first);
  Exec("UPDATE Folders SET FileExtensions='.wav;' WHERE ID=" + std::to_string(disk));
  Start();
  ASSERT_TRUE(Properties<CDlgDiskFolder>(disk, [&](CDlgDiskFolder& dialog) {
    ChooseDirectoryNext(second);
    QTest::mouseClick(dialog.AddFolderButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.FolderEdit()->text().contains(u'|'));
    ClickOk(dialog);
  }));
  EXPECT_TRUE(Prompt.Requests.empty());
  const std::string path = Column("Path", disk);
  EXPECT_NE(path.find(first.substr(0, first.size() - 1)), std::string::npos) << path;
  EXPECT_NE(path.find(second.substr(0, second.size() - 1)), std::string::npos) << path;
  // The added folder is walked now: its file joins the disk folder.
  EXPECT_TRUE(WaitUntil(
      [&] {
        return Number("SELECT COUNT(*) FROM FilesToFolders l JOIN Files f ON f.ID=l.FileID WHERE f.Path LIKE '%added.wav'"
                      " AND l.FolderID IN (SELECT ID FROM Folders WHERE ID=" + std::to_string(disk) +
                      " OR ParentID=" + std::to_string(disk) + ")") > 0;
      },
      30000));
}

TEST_F(CFolderEditsTest, ARefusedOkThenCancelLeavesTheFolderForTheNextOk) {
  const int64_t disk = Folder(32, 1, "Clips", 4, Root());
  Exec("UPDATE Folders SET FileExtensions='.wav;' WHERE ID=" + std::to_string(disk));
  const int64_t list = Folder(31, 1, "Recent", 6);
  Start();

  // The disk folder: a new title, no extensions: refused; then Cancel.
  ASSERT_TRUE(Properties<CDlgDiskFolder>(disk, [&](CDlgDiskFolder& dialog) {
    dialog.TitleEdit()->setText(QStringLiteral("Renamed"));
    dialog.ExtensionsEdit()->clear();
    dialog.AutoUpdateBox()->setChecked(true);
    dialog.UnitList()->setCurrentIndex(0);
    dialog.FrequencyEdit()->setText(QStringLiteral("5"));
    ClickOk(dialog);
    ASSERT_TRUE(dialog.isVisible());  // refused
    dialog.reject();
  }));
  ASSERT_EQ(Prompt.Requests.size(), 1u);
  EXPECT_EQ(Prompt.Requests[0].mainInstruction, CMsg(412).Text());
  EXPECT_EQ(Tree().FindItem(disk)->Folder->Title, "Clips");
  EXPECT_EQ(Tree().FindItem(disk)->Folder->UpdateType, 0);
  // The next OK with the same title stores it.
  ASSERT_TRUE(Properties<CDlgDiskFolder>(disk, [&](CDlgDiskFolder& dialog) {
    EXPECT_EQ(dialog.TitleEdit()->text(), QStringLiteral("Clips"));
    dialog.TitleEdit()->setText(QStringLiteral("Renamed"));
    ClickOk(dialog);
  }));
  EXPECT_EQ(Column("Title", disk), "Renamed");

  // The dynamic list: a limit of 0 is refused; then Cancel; then OK.
  ASSERT_TRUE(Properties<CDlgDynamicList>(list, [&](CDlgDynamicList& dialog) {
    dialog.TitleEdit()->setText(QStringLiteral("Lately"));
    dialog.LimitBox()->setChecked(true);
    dialog.LimitEdit()->setText(QStringLiteral("0"));
    ClickOk(dialog);
    ASSERT_TRUE(dialog.isVisible());
    dialog.reject();
  }));
  EXPECT_EQ(Prompt.Requests.back().mainInstruction, CMsg(338).Text());
  EXPECT_EQ(Tree().FindItem(list)->Folder->Title, "Recent");
  EXPECT_EQ(Tree().FindItem(list)->Folder->LimitType, 0);
  ASSERT_TRUE(Properties<CDlgDynamicList>(list, [&](CDlgDynamicList& dialog) {
    EXPECT_EQ(dialog.TitleEdit()->text(), QStringLiteral("Recent"));
    dialog.TitleEdit()->setText(QStringLiteral("Lately"));
    ClickOk(dialog);
  }));
  EXPECT_EQ(Column("Title", list), "Lately");
}

TEST_F(CFolderEditsTest, ARenameOntoASiblingsTitleIsOfferedAFreeOne) {
  Folder(30, 1, "Alpha");
  const int64_t beta = Folder(30, 1, "Beta");
  Start();
  Prompt.Answers = {vxm::prompt::kFirstLinkId};
  ASSERT_TRUE(Properties<CDlgPlaylist>(beta, [&](CDlgPlaylist& dialog) {
    dialog.TitleEdit()->setText(QStringLiteral("Alpha"));
    dialog.DescriptionEdit()->setText(QStringLiteral("Kept words"));
    ClickOk(dialog);
  }));
  ASSERT_EQ(Prompt.Requests.size(), 1u);
  EXPECT_EQ(Prompt.Requests[0].mainInstruction, CMsg(336).Text());
  EXPECT_EQ(Column("Title", beta), "Alpha (2)");
  EXPECT_EQ(Column("Description", beta), "Kept words");
  EXPECT_EQ(Tree().FindItem(beta)->Folder->Title, "Alpha (2)");
  // A change of letter case only is no clash.
  ASSERT_TRUE(Properties<CDlgPlaylist>(beta, [&](CDlgPlaylist& dialog) {
    dialog.TitleEdit()->setText(QStringLiteral("ALPHA (2)"));
    ClickOk(dialog);
  }));
  EXPECT_EQ(Prompt.Requests.size(), 1u);
  EXPECT_EQ(Column("Title", beta), "ALPHA (2)");
}

TEST_F(CFolderEditsTest, AnExternalPlaylistReadWithAnotherCodePageIsReadAgain) {
  if (!vxmtest::HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  const std::string media = MakeFolder("media");
  ASSERT_FALSE(vxmtest::MakeWav(media, 1, "Caf\xC3\xA9.wav").empty());  // "Café" in UTF-8 on disk
  const std::string list = media + "mix.m3u";
  {
    std::ofstream out(list, std::ios::binary);
    out << "#EXTM3U\r\nCaf\xE9.wav\r\n";  // "Café" in WINDOWS-1252
  }
  const int64_t playlist = Folder(33, 1, "Mix", 15, list);
  Exec("UPDATE Folders SET ExtraData=65001 WHERE ID=" + std::to_string(playlist));
  Start();
  ASSERT_TRUE(Properties<CDlgExternalPlaylist>(playlist, [&](CDlgExternalPlaylist& dialog) {
    dialog.CodePageList()->setCurrentIndex(dialog.CodePageList()->findData(1252));
    ClickOk(dialog);
  }));
  EXPECT_EQ(Column("ExtraData", playlist), "1252");
  EXPECT_TRUE(WaitUntil([&] { return Links(playlist) == 1; }, 30000));
}

TEST_F(CFolderEditsTest, AfterAddDiskFolderTheCountsFollowItsWalk) {
  if (!vxmtest::HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  const std::string shows = MakeFolder("shows");
  ASSERT_FALSE(vxmtest::MakeWav(MakeFolder("shows/season"), 1, "episode.wav").empty());
  const int64_t box = Folder(30, 1, "Box");
  Start();
  ClickFolder(box);
  Window().UpdateCommandUi();
  EXPECT_TRUE(Window().FolderInfoText().contains(QStringLiteral("&lt;empty&gt;"))) << Window().FolderInfoText().toStdString();
  ChooseDirectoryNext(shows);
  OnNextDialog<CDlgDiskFolder>([](CDlgDiskFolder& dialog) { ClickOk(dialog); });
  ASSERT_TRUE(ChooseFromMenuBar(kAddDiskFolder));
  const int64_t added = Number("SELECT ID FROM Folders WHERE ParentID=" + std::to_string(box));
  ASSERT_GT(added, 0);
  Window().UpdateCommandUi();
  EXPECT_TRUE(Window().FolderInfoText().contains(QStringLiteral("<b>1</b>"))) << Window().FolderInfoText().toStdString();
  // The walk brings the season in: the new folder's row says so without a click elsewhere.
  EXPECT_TRUE(WaitUntil(
      [&] {
        const int row = List().FindFolderRow(added);
        return row >= 0 && List().FolderRow(row)->Folder().ChildFolderCount == 1;
      },
      30000));
}

// Update Folder on a disk folder that gained a subfolder of songs on disk:
// the subfolder's row in the list tells its files once the walk brought them
// in (no "<empty>" until the folder is entered again); its double click opens
// it with the tree's highlight on it, not on a sibling.
TEST_F(CFolderEditsTest, UpdateFolderListsANewSubfolderWithItsFilesAndOpensIt) {
  if (!vxmtest::HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  const std::string library = MakeFolder("library");
  const std::string zeta = MakeFolder("library/zeta");
  ASSERT_FALSE(vxmtest::MakeWav(zeta, 1, "old.wav").empty());
  const std::string alpha = MakeFolder("library/alpha");
  for (const char* name : {"one.wav", "two.wav", "three.wav"}) ASSERT_FALSE(vxmtest::MakeWav(alpha, 1, name).empty());
  const int64_t disk = Folder(32, Db().GetFolderIDBySubtype(3), "Library", 4, library);
  const int64_t known = Folder(32, disk, "zeta", 5, zeta.substr(0, zeta.size() - 1));
  for (const int64_t folder : {disk, known})
    Exec("UPDATE Folders SET FileExtensions='.wav;' WHERE ID=" + std::to_string(folder));
  Start();
  ClickFolder(disk);
  OnNextDialog<CDlgUpdateFolder>([](CDlgUpdateFolder& dialog) { ClickOk(dialog); });
  ASSERT_TRUE(ChooseFromMenuBar(kUpdateFolder));
  ASSERT_TRUE(WaitUntil([&] { return Number("SELECT COUNT(*) FROM Folders WHERE Title='alpha'") == 1; }, 30000));
  const int64_t added = Number("SELECT ID FROM Folders WHERE Title='alpha'");
  const auto filesListed = [&] {
    const int row = List().FindFolderRow(added);
    return row >= 0 ? List().FolderRow(row)->Folder().ChildFileCount : -1;
  };
  EXPECT_TRUE(WaitUntil([&] { return filesListed() == 3; }, 30000))
      << "the row counts " << filesListed() << " files, the library " << Links(added);
  EXPECT_EQ(Tree().SelectedFolderId(), disk);

  const int row = List().FindFolderRow(added);
  ASSERT_GE(row, 0);
  Activate();
  QTest::mouseClick(List().Report()->viewport(), Qt::LeftButton, {}, RowPoint(row));
  QTest::mouseDClick(List().Report()->viewport(), Qt::LeftButton, {}, RowPoint(row));
  ASSERT_EQ(Tree().SelectedFolderId(), added);
  const QModelIndex entry = Tree().Model().IndexOf(Tree().FindItem(added));
  EXPECT_TRUE(Tree().selectionModel()->isSelected(entry));
  EXPECT_EQ(Tree().currentIndex(), entry);
  EXPECT_EQ(Tree().indexAt(Tree().visualRect(entry).center()), entry);
  EXPECT_TRUE(Prompt.Requests.empty()) << Prompt.Texts();
}

TEST_F(CFolderEditsTest, TheStatusBarCountsTheFolderTheListShows) {
  const int64_t music = Db().GetFolderIDBySubtype(3);
  const int64_t deep = Folder(30, music, "Deep");  // its parent was never listed
  File("First", deep);
  File("Second", deep);
  Folder(30, deep, "Inner");
  Start();
  ClickFolder(deep);
  Window().UpdateCommandUi();
  EXPECT_EQ(Window().FolderInfoText().contains(QStringLiteral("Folders: <b>1</b>, Files: <b>2</b>")), true)
      << Window().FolderInfoText().toStdString();
}

}  // namespace
