// The folder dialogs that fill a record for their caller: the disk folder's
// extension tokens, refusals and results (and the scan that follows it), the
// update settings, the add-file, playlist, predefined and external playlist
// dialogs, on a library made by the program's code; and these dialogs as
// the folder tree's commands and the item list's Properties open them.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/db/DBUpdateFolderSettings.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBItemFolder.h"
#include "core/library/MediaExtensions.h"
#include "core/scan/ThreadProcessCriteria.h"
#include "core/scan/ThreadProcessFiles.h"
#include "manager/ManagerDBEnv.h"
#include "manager/dialogs/DlgAddFile.h"
#include "manager/dialogs/DlgDiskFolder.h"
#include "manager/dialogs/DlgDynamicList.h"
#include "manager/dialogs/DlgDynamicTree.h"
#include "manager/dialogs/DlgEdit.h"
#include "manager/dialogs/DlgExternalPlaylist.h"
#include "manager/dialogs/DlgPlaylist.h"
#include "manager/dialogs/DlgPredefinedPlaylist.h"
#include "manager/dialogs/DlgUpdateFolder.h"
#include "manager/dialogs/ItemDialogs.h"
#include "manager/shell/AlphaPic.h"
#include "manager/shell/CommandIds.h"
#include "manager/shell/LibraryWorkers.h"
#include "manager/shell/Msg.h"
#include "manager/views/FolderScanning.h"
#include "manager/views/VexmiraMediaTreeView.h"
#include "support/MediaFixtures.h"

namespace {

using vxm::prompt::kFirstLinkId;
using vxm::prompt::kIdCancel;

// Runs `open` while every modal dialog that shows goes to `answer`, which
// closes it (a dialog still open after two seconds is rejected); the class
// names of the dialogs shown, in order.
std::vector<std::string> AnswerDialogs(const std::function<void()>& open, const std::function<void(QDialog&)>& answer) {
  std::vector<std::string> shown;
  QTimer timer;
  int ticks = 0;
  // A modal dialog blocks inside open() in its own event loop, and this timer keeps firing there.
  // That is how the answer reaches a dialog before open() has returned.
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    // Ticks count while a dialog is up and are shared by all the dialogs of one call: 200 ticks of
    // 10 ms make the two seconds. Past that, a dialog is rejected without being recorded or
    // answered.
    if (++ticks > 200) {
      dialog->reject();
      return;
    }
    // A dialog that the answer leaves open is recorded again on the next tick. Comparing the
    // result with a one-name vector therefore also proves that the first answer closed it.
    shown.push_back(dialog->metaObject()->className());
    answer(*dialog);
  });
  timer.start(10);
  open();
  timer.stop();
  return shown;
}

// Gives each test a library with a video root and two empty media folders. Tests queue replies in
// Prompt.Answers before the action that asks, and read what was asked from Prompt.Requests.
class CFolderDialogsTest : public CManagerDBEnv {
protected:
  void SetUp() override {
    CManagerDBEnv::SetUp();
    // Ends in a slash, so names are appended to it directly here and in Path().
    Media = Root() + "media/";
    std::filesystem::create_directories(Media + "one");
    std::filesystem::create_directories(Media + "two");
    VideoRoot = Main().GetFolderIDBySubtype(1);
    // A fatal failure in SetUp keeps the test body from running, so no test works with an invalid
    // root ID.
    ASSERT_GT(VideoRoot, 0);
  }
  QString Path(const char* name) const { return QString::fromStdString(Media + name); }
  // The main instructions prompted so far, in order.
  QStringList Asked() const {
    // Requests pile up over the whole test, so this lists the prompts of every dialog used so far
    // unless the test cleared them.
    QStringList texts;
    for (const CPromptRequest& request : Prompt.Requests) texts << request.mainInstruction;
    return texts;
  }
  // A child folder of the video root titled `title`.
  int64_t AddSibling(const std::string& title) {
    // Tests use this to occupy a title, so that a dialog working under the same parent runs into
    // the taken title question.
    CDBItemFolder folder;
    folder.Type = 30;
    folder.ParentID = VideoRoot;
    folder.Title = folder.SortTitle = title;
    return Main().AddFolder(folder);
  }
  // A new disk folder dialog that chose `chosen`.
  std::unique_ptr<CDlgDiskFolder> NewDiskFolder(CDBItemFolder& folder, const QString& chosen) {
    // The dialog writes its results into the caller's record, so the record must outlive the
    // dialog; tests declare it first. The parent is set before the dialog is built, since titles
    // are compared with that parent's children.
    folder.ParentID = VideoRoot;
    auto dialog = std::make_unique<CDlgDiskFolder>(folder, nullptr);
    // Replaces the system's folder picker. The path is captured by value because the dialog keeps
    // this function after the helper has returned.
    dialog->ChooseFolder = [chosen](QWidget*) { return chosen; };
    dialog->ChooseInitialFolder();
    return dialog;
  }

  std::string Media;
  int64_t VideoRoot = 0;
};

TEST_F(CFolderDialogsTest, DiskFolderExtensionTokens) {
  const QString video = QString::fromLatin1(VideoExtensions);
  const QString all = QString::fromLatin1(VideoExtensions) + ImageExtensions + AudioExtensions;
  // Removing the video tokens from the three joined lists must leave the other two exactly as they
  // were, including the separator at the end.
  const QString noVideo = CDlgDiskFolder::ToggleExtensions(all, video, false);
  EXPECT_EQ(noVideo, QString::fromLatin1(ImageExtensions) + AudioExtensions);
  // Back after the empty last token: two separators in a row there.
  EXPECT_EQ(CDlgDiskFolder::ToggleExtensions(noVideo, video, true), noVideo + ";" + video.chopped(1));
  // Second row: ".a;" splits into ".a" and an empty token. The new tokens go after that empty one,
  // and joining gives ".a;;.x;.y". The separator that ends the added list brings no token of its
  // own.
  const struct {
    const char* text;
    const char* list;
    bool add;
    const char* result;
  } toggles[] = {
      {".MKV;.avi", ".mkv;.avi;.mp4;", true, ".MKV;.avi;.mp4"},  // typed capitals count as present
      {".a;", ".x;.y;", true, ".a;;.x;.y"},                       // after the empty last token
      {".A;.b;.a", ".a;", false, ".b;.a"},                        // only the first match goes
  };
  for (const auto& t : toggles)
    EXPECT_EQ(CDlgDiskFolder::ToggleExtensions(t.text, t.list, t.add), QString::fromLatin1(t.result)) << t.text;
  // Compared with a and b, order and case do not matter, but the empty token in "a;b;" does. "a;a"
  // has the right number of tokens and still differs, because b is absent.
  const struct {
    const char* after;
    bool differs;
  } compares[] = {{"B;A", false}, {"a;b;", true}, {"a", true}, {"a;c", true}, {"a;b", false}, {"a;a", true}};
  for (const auto& c : compares)
    EXPECT_EQ(CDlgDiskFolder::ExtensionsDiffer({"a", "b"}, c.after), c.differs) << c.after;

  // Through the boxes of a new folder.
  CDBItemFolder folder;
  // A new folder starts with the video box checked, so the first click removes tokens and the
  // second adds them.
  auto dialog = NewDiskFolder(folder, Path("one"));
  dialog->ExtensionsEdit()->setText(QStringLiteral(".MKV;"));
  dialog->VideoBox()->click();  // off: .MKV goes
  dialog->VideoBox()->click();  // on again
  const QString text = dialog->ExtensionsEdit()->text();
  // Taking .MKV out of ".MKV;" leaves one empty token, and the video list is appended after it.
  // That is where the leading separator comes from.
  EXPECT_TRUE(text.startsWith(";.3gp;")) << text.left(20).toStdString();
  EXPECT_EQ(dialog->ExtensionsEdit()->text().count(QStringLiteral(".mkv"), Qt::CaseInsensitive), 1);
}

TEST_F(CFolderDialogsTest, DiskFolderRefusalsAndResults) {
  // The dialog proposes the folder's name as title, so this sibling makes the proposed "one" a
  // taken title.
  AddSibling("one");
  CDBItemFolder folder;
  // The slash at the end of the chosen path is dropped, which also lets the title be read from the
  // last part of the path.
  auto dialog = NewDiskFolder(folder, Path("one") + "/");
  EXPECT_EQ(dialog->FolderEdit()->text(), Path("one"));
  EXPECT_EQ(dialog->TitleEdit()->text(), QStringLiteral("one"));
  EXPECT_TRUE(dialog->BrowseAction()->isEnabled());

  // A chosen path holding the separator is refused; a second folder is joined.
  dialog->ChooseFolder = [](QWidget*) { return QStringLiteral("/tmp/a|b"); };
  dialog->OnAddFolder();
  EXPECT_EQ(dialog->FolderEdit()->text(), Path("one"));
  dialog->ChooseFolder = [this](QWidget*) { return Path("gone"); };
  dialog->OnAddFolder();
  EXPECT_EQ(dialog->FolderEdit()->text(), Path("one") + "|" + Path("gone"));
  // Browsing is possible while the text holds one folder and is switched off once a second is
  // joined.
  EXPECT_FALSE(dialog->BrowseAction()->isEnabled());

  // Taken title: Cancel keeps the dialog; then the missing second folder.
  Prompt.Answers = {kIdCancel, kFirstLinkId};
  dialog->accept();
  dialog->accept();
  EXPECT_EQ(dialog->TitleEdit()->text(), QStringLiteral("one (2)"));
  // Once the second folder exists, the later calls of accept() get past the path check and reach
  // the update settings.
  std::filesystem::create_directories(Media + "gone");
  // Automatic update without a unit, then minutes without a number; real time
  // takes an empty number; empty extensions.
  dialog->AutoUpdateBox()->click();
  dialog->accept();
  // The unit's index plus one becomes UpdateType, so index 3, real time, is stored as 4. It needs
  // no number, and the frequency is then stored as -1.
  dialog->UnitList()->setCurrentIndex(0);
  dialog->accept();
  dialog->UnitList()->setCurrentIndex(3);
  EXPECT_FALSE(dialog->FrequencyEdit()->isEnabled());
  dialog->ExtensionsEdit()->clear();
  dialog->accept();
  dialog->ExtensionsEdit()->setText(QStringLiteral(".mp3;"));
  dialog->RatingList()->setCurrentIndex(3);
  dialog->accept();
  // In order: the path with the separator, the taken title twice, the missing folder, no unit, no
  // number, and empty extensions. The last accept() adds nothing, which shows that it passed every
  // check.
  EXPECT_EQ(Asked(), (QStringList{CMsg(46519), CMsg(336), CMsg(336), CMsg(384), CMsg(386), CMsg(388), CMsg(412)}));
  EXPECT_EQ(Prompt.Requests[3].content, Path("one") + "|" + Path("gone"));
  ASSERT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(folder.Type, 32);
  EXPECT_EQ(folder.Subtype, 4);
  EXPECT_EQ(folder.Title, "one (2)");
  EXPECT_EQ(folder.Path, (Media + "one|" + Media + "gone"));
  EXPECT_EQ(folder.FileExtensions, ".mp3;");
  EXPECT_EQ(folder.UpdateType, 4);
  EXPECT_EQ(folder.UpdateFrequency, -1);
  EXPECT_EQ(folder.Parental, 3);
  EXPECT_TRUE(dialog->Changed() && dialog->ExtensionsChanged() && dialog->ParentalChanged());
  EXPECT_EQ(Number(Main(), "SELECT COUNT(*) FROM Folders WHERE Type=32"), 0);  // nothing stored
}

TEST_F(CFolderDialogsTest, ExistingDiskFolderLosesItsPicture) {
  const std::string jpeg = vxmtest::MakeJpeg(Root());
  if (jpeg.empty()) GTEST_SKIP() << "ffmpeg missing";
  CDBItemFolder folder;
  // An ID other than 0 makes the dialog edit an existing folder instead of creating one.
  folder.ID = 77;
  folder.Type = 32;
  folder.Path = Media + "one";
  folder.FileExtensions = "a;b";
  const std::string bytes = vxmtest::ReadFile(jpeg);
  folder.ThumbnailID = Main().AddThumbnail(reinterpret_cast<const uint8_t*>(bytes.data()),
                                           static_cast<uint32_t>(bytes.size()), 1);
  ASSERT_GT(folder.ThumbnailID, 0);
  // Accepting sets the record's ThumbnailID to 0, so the old ID is kept for the query at the end.
  const int64_t old = folder.ThumbnailID;
  CDlgDiskFolder dialog(folder, nullptr);
  EXPECT_TRUE(dialog.FolderEdit()->isReadOnly());
  // The path and the choices made when a folder is created are locked for an existing one, while
  // joining another folder stays possible.
  for (QCheckBox* box : {dialog.VideoBox(), dialog.PhotoBox(), dialog.MusicBox(), dialog.SubfoldersBox(),
                         dialog.ConfigureProcessingBox()})
    EXPECT_FALSE(box->isEnabled());
  EXPECT_TRUE(dialog.AddFolderButton()->isEnabled());
  dialog.TitleEdit()->setText(QStringLiteral("Films"));
  // The same two tokens in another order and case. This does not count as a change, so the record
  // keeps its "a;b" instead of the typed text.
  dialog.ExtensionsEdit()->setText(QStringLiteral("B;A"));
  dialog.Picture()->RemoveImage();
  dialog.accept();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(dialog.Changed());
  EXPECT_FALSE(dialog.ExtensionsChanged());
  EXPECT_EQ(folder.FileExtensions, "a;b");
  EXPECT_EQ(folder.ThumbnailID, 0);
  // The thumbnail's row must go as well as the reference to it, or it would stay in the library
  // with no folder using it.
  EXPECT_EQ(Number(Main(), "SELECT COUNT(*) FROM Thumbnails WHERE ID=" + std::to_string(old)), 0);
}

TEST_F(CFolderDialogsTest, NewDiskFolderTakesOnlyARealPictureFromItsFolder) {
  const std::string jpeg = vxmtest::MakeJpeg(Root());
  if (jpeg.empty()) GTEST_SKIP() << "ffmpeg missing";
  // The second case is a file with the right name whose 4096 bytes are no image. It must leave the
  // default picture in place and store no thumbnail.
  const struct {
    const char* folder;
    std::string bytes;
    bool stored;
  } cases[] = {{"one", vxmtest::ReadFile(jpeg), true}, {"two", std::string(4096, 'x'), false}};
  for (const auto& c : cases) {
    // Written before the dialog is made, because the picture is looked up when the initial folder
    // is chosen inside NewDiskFolder().
    ASSERT_TRUE(vxmtest::WriteFile(Media + c.folder + "/folder.jpg", c.bytes));
    CDBItemFolder folder;
    auto dialog = NewDiskFolder(folder, Path(c.folder));
    EXPECT_EQ(dialog->Picture()->IsDefaultPicture(), !c.stored) << c.folder;
    dialog->accept();
    ASSERT_EQ(dialog->result(), QDialog::Accepted) << c.folder;
    EXPECT_EQ(folder.ThumbnailID > 0, c.stored) << c.folder;
    if (c.stored) {
      EXPECT_EQ(Number(Main(), "SELECT COUNT(*) FROM Thumbnails WHERE ID=" + std::to_string(folder.ThumbnailID)), 1);
    }
  }
}

TEST_F(CFolderDialogsTest, EditDialogTakesTheTextOnlyOnOk) {
  // Both ways out get the same typed text, so the difference in Text() comes from accept() or
  // reject() alone.
  for (bool ok : {false, true}) {
    CDlgEdit dialog(nullptr, QStringLiteral("Old name"));
    EXPECT_EQ(dialog.windowTitle(), CMsg(40812).Text());
    // The field is found by its object name, so renaming it in the dialog makes this lookup return
    // null.
    dialog.findChild<QLineEdit*>(QStringLiteral("text"))->setText(QStringLiteral("New name"));
    ok ? dialog.accept() : dialog.reject();
    EXPECT_EQ(dialog.Text(), ok ? QStringLiteral("New name") : QStringLiteral("Old name"));
  }
}

TEST_F(CFolderDialogsTest, NewDiskFolderIsWalkedAndItsFilesAppear) {
  // One sound file and one picture, so the count of two below needs both kinds to pass the default
  // extensions.
  if (vxmtest::MakeMp3(Media + "one", "a.mp3").empty() || vxmtest::MakeJpeg(Media + "one", "b.jpg").empty())
    GTEST_SKIP() << "ffmpeg missing";
  // The scan is handed pointers to these two workers, so they are declared before the folder is
  // added and live until the test ends.
  CThreadProcessFiles files(false, nullptr, nullptr);
  CThreadProcessCriteria criteria(false);
  CDBItemFolder folder;
  auto dialog = NewDiskFolder(folder, Path("one"));
  dialog->accept();
  ASSERT_EQ(dialog->result(), QDialog::Accepted);
  CDBUpdateFolderSettings settings;
  settings.Setting1 = true;
  // As the folder tree's command does with what the dialog returned.
  folder.FileExtensions = dialog->Extensions().toStdString();
  const int64_t id = AddDiskFolder(folder, dialog->Folders().toStdString(), settings, {&files, nullptr, &criteria});
  ASSERT_GT(id, 0);
  const std::string count = "SELECT COUNT(*) FROM FilesToFolders WHERE FolderID=" + std::to_string(id);
  // The files are linked by a worker after AddDiskFolder() has returned. The loop polls for up to
  // about ten seconds, stops early at two links, and qWait keeps events running meanwhile.
  for (int i = 0; i < 1000 && Number(Main(), count) < 2; ++i) QTest::qWait(10);
  EXPECT_EQ(Number(Main(), count), 2);
  // The stored path is the full one, made from the folder's path and the file's name with a single
  // slash between them.
  EXPECT_EQ(Text(Main(), "SELECT Path FROM Files WHERE Path LIKE '%a.mp3'"), Media + "one/a.mp3");
}

TEST_F(CFolderDialogsTest, UpdateFolderSettingsBoxes) {
  CDBUpdateFolderSettings settings;
  settings.Setting3 = settings.Setting4 = settings.Setting5 = settings.Setting7 = true;
  // Setting9 is a set of flags. One of the two has its box cleared below and the other is not
  // touched, which shows that accepting keeps the remaining flag.
  settings.Setting9 = FOLDER_ONLINE_MUSIC | FOLDER_NO_EMBEDDED_METADATA;
  CDlgUpdateFolder dialog(settings, nullptr);
  using E = CDlgUpdateFolder;
  EXPECT_TRUE(dialog.Box(E::kReloadThumbnails)->isChecked());
  EXPECT_TRUE(dialog.Box(E::kNoEmbeddedMetadata)->isChecked());
  // Switching off the update of existing files must both disable and uncheck the reloading of
  // thumbnails, so that no hidden choice is stored.
  dialog.Box(E::kUpdateExisting)->click();
  EXPECT_FALSE(dialog.Box(E::kReloadThumbnails)->isEnabled() || dialog.Box(E::kReloadThumbnails)->isChecked());
  dialog.Box(E::kUpdateExisting)->click();
  dialog.Box(E::kReloadThumbnails)->click();
  // Creating thumbnails is the condition for both options checked next, so switching it off
  // disables and unchecks them together.
  dialog.Box(E::kCreateThumbnails)->click();
  for (E::EBox box : {E::kReloadThumbnails, E::kExternalThumbnails})
    EXPECT_FALSE(dialog.Box(box)->isEnabled() || dialog.Box(box)->isChecked()) << box;
  // Only metadata options: refused.
  dialog.Box(E::kUpdateExisting)->click();
  dialog.Box(E::kLoadMetadata)->click();
  dialog.Box(E::kNoEmbeddedMetadata)->click();
  dialog.accept();
  EXPECT_EQ(Asked(), QStringList{CMsg(467)});
  dialog.Box(E::kAddNew)->click();
  dialog.accept();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  // The dialog writes its boxes back into the settings object it was constructed with, so the
  // results are read from there.
  EXPECT_TRUE(settings.Setting1 && settings.Setting6);
  EXPECT_FALSE(settings.Setting3 || settings.Setting4 || settings.Setting5 || settings.Setting7);
  EXPECT_EQ(settings.Setting9, FOLDER_ONLINE_MUSIC);
}

TEST_F(CFolderDialogsTest, AddFileAppendsOneExistingFile) {
  std::vector<std::unique_ptr<CDBItemFile>> files;
  CDlgAddFile cancelled(files, nullptr);
  // An empty path is what a cancelled picker returns. Accepting then succeeds without a prompt and
  // adds no file.
  cancelled.ChooseFile = [](QWidget*) { return QString(); };
  cancelled.ChooseInitialFile();
  cancelled.accept();
  EXPECT_EQ(cancelled.result(), QDialog::Accepted);
  EXPECT_TRUE(files.empty());
  CDlgAddFile dialog(files, nullptr);
  dialog.FileEdit()->setText(Path("missing.mp3"));
  dialog.accept();
  // A missing file is reported and the dialog stays open, so the same dialog can be accepted below
  // once the path is corrected.
  EXPECT_EQ(Asked(), QStringList{CMsg(285)});
  ASSERT_TRUE(vxmtest::WriteFile(Media + "there.mp3", "x"));
  dialog.FileEdit()->setText(Path("there.mp3"));
  dialog.accept();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0]->Path, Media + "there.mp3");
}

TEST_F(CFolderDialogsTest, PlaylistTitlesSortAndRating) {
  AddSibling("Party");
  CDBItemFolder folder;
  folder.ParentID = VideoRoot;
  CDlgPlaylist dialog(folder, nullptr);
  EXPECT_EQ(dialog.TitleEdit()->text(), CMsg(344).Text());
  // Differs from the sibling "Party" in case alone and still counts as taken. The first link
  // accepts the proposed free title, which keeps the typed case: "party (2)".
  dialog.TitleEdit()->setText(QStringLiteral("party"));
  Prompt.Answers = {kFirstLinkId};
  dialog.accept();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(folder.Title, "party (2)");
  EXPECT_EQ(folder.Type, 30);
  // Just the first line of the link's text is compared, so any lines of explanation after it do
  // not matter.
  EXPECT_EQ(FormatMsg(334, {"party (2)"}).section(u'\n', 0, 0), Prompt.Requests[0].links[0].text.section(u'\n', 0, 0));

  // Parent 0 (no selection) stands for the root's children.
  CDBItemFolder topLevel;
  CDlgPlaylist top(topLevel, nullptr);
  // The title is read from the library, so the test does not depend on the language in which the
  // root was named.
  top.TitleEdit()->setText(QString::fromStdString(Text(Main(), "SELECT Title FROM Folders WHERE Subtype=1")));
  Prompt.Answers = {kIdCancel};
  top.accept();
  EXPECT_NE(top.result(), QDialog::Accepted);
  EXPECT_EQ(Prompt.Requests.back().mainInstruction, CMsg(336).Text());

  // An existing one: unchecking the sort, and then only the rating.
  folder.ID = 9;
  // A sort attribute other than 0 makes the order box start out checked, so one click in the first
  // case clears it.
  folder.SortAttribute = 19;
  // The cases build on each other. The first leaves SortAttribute at 0, so the later two open with
  // the box unchecked, and the last shows that accepting an untouched dialog reports no change.
  const struct {
    bool uncheckSort;
    int rating;
    bool changed, parental;
  } cases[] = {{true, 0, true, false}, {false, 4, true, true}, {false, 0, false, false}};
  for (const auto& c : cases) {
    CDlgPlaylist edit(folder, nullptr);
    if (c.uncheckSort) edit.OrderBox()->click();
    edit.RatingList()->setCurrentIndex(c.rating);
    edit.accept();
    EXPECT_EQ(edit.Changed(), c.changed) << c.rating;
    EXPECT_EQ(edit.ParentalChanged(), c.parental) << c.rating;
    if (c.uncheckSort) {
      EXPECT_EQ(folder.SortAttribute, 0);
    }
    // Puts the rating back to 0. Otherwise the last case would go from 4 to 0 and count as a
    // change.
    folder.Parental = 0;
  }
}

TEST_F(CFolderDialogsTest, PredefinedPlaylistEntries) {
  CDlgPredefinedPlaylist dialog(nullptr, VideoRoot);
  EXPECT_EQ(dialog.EntryList()->count(), 12 + 6 + 9);
  // The same index is passed to the CDBFuncs tables below, so the dialog's fields are compared
  // with their source instead of with copied texts.
  ASSERT_TRUE(dialog.SelectIndex(2));
  EXPECT_EQ(dialog.TitleEdit()->text().toStdString(), CDBFuncs::GetDefaultTitle(2));
  EXPECT_EQ(dialog.DescriptionEdit()->text().toStdString(), CDBFuncs::GetDefaultDescription(2));
  EXPECT_EQ(dialog.Kind(), CDBFuncs::GetDefaultFolder(2));
  EXPECT_EQ(dialog.NeedsCriteria(), CDBFuncs::GetDefaultFolderMetadata(2));
  // Typed after the entry was selected, because selecting one fills in the title.
  dialog.TitleEdit()->setText(QStringLiteral("Mine"));
  dialog.RatingList()->setCurrentIndex(2);
  dialog.accept();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Title(), QStringLiteral("Mine"));
  EXPECT_EQ(dialog.Rating(), 2);

  AddSibling("Taken");
  CDlgPredefinedPlaylist typed(nullptr, VideoRoot);
  typed.TitleEdit()->setText(QStringLiteral("TAKEN"));
  Prompt.Answers = {kIdCancel};
  typed.accept();
  EXPECT_NE(typed.result(), QDialog::Accepted);
  // OK without a chosen entry says so and stays open; with one it adds it.
  typed.TitleEdit()->setText(QStringLiteral("Free"));
  // Drops the question about the taken title, so the count of one below covers just the message
  // about the entry that was not chosen.
  Prompt.Requests.clear();
  typed.accept();
  EXPECT_NE(typed.result(), QDialog::Accepted);
  ASSERT_EQ(Prompt.Requests.size(), 1u);
  EXPECT_EQ(Prompt.Requests[0].mainInstruction, CMsg(45717).Text());
  ASSERT_TRUE(typed.SelectIndex(2));
  // Selecting the entry replaced the title with its default, so the free title is typed again.
  typed.TitleEdit()->setText(QStringLiteral("Free"));
  typed.accept();
  EXPECT_EQ(typed.result(), QDialog::Accepted);
  EXPECT_EQ(typed.Kind(), CDBFuncs::GetDefaultFolder(2));
}

TEST_F(CFolderDialogsTest, ExternalPlaylistFromAFile) {
  // The name has a space and an extension: the title takes "Party Mix" and leaves out ".m3u".
  ASSERT_TRUE(vxmtest::WriteFile(Media + "Party Mix.m3u", "one/a.mp3\n"));
  CDBItemFolder folder;
  folder.ParentID = VideoRoot;
  CDlgExternalPlaylist dialog(folder, nullptr);
  dialog.ChooseFile = [this](QWidget*) { return Path("Party Mix.m3u"); };
  dialog.ChooseInitialFile();
  EXPECT_EQ(dialog.TitleEdit()->text(), QStringLiteral("Party Mix"));
  // 65001 is the code page number of UTF-8, which is what a new playlist starts with.
  EXPECT_EQ(dialog.CodePageList()->currentData().toInt(), 65001);
  // The entry is looked up by its code page number, so the test does not rely on the order of the
  // list.
  dialog.CodePageList()->setCurrentIndex(dialog.CodePageList()->findData(1252));
  dialog.AutoUpdateBox()->click();
  dialog.UnitList()->setCurrentIndex(1);
  // Zero is refused like a missing number, and 6 is then accepted. A single prompt for the two
  // calls of accept() shows this.
  dialog.FrequencyEdit()->setText(QStringLiteral("0"));
  dialog.accept();
  dialog.FrequencyEdit()->setText(QStringLiteral("6"));
  dialog.accept();
  EXPECT_EQ(Asked(), QStringList{CMsg(388)});
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(folder.Title, "Party Mix");
  EXPECT_EQ(folder.Type, 33);
  EXPECT_EQ(folder.Subtype, 13);
  EXPECT_EQ(folder.Path, Media + "Party Mix.m3u");
  EXPECT_EQ(folder.ExtraData, 1252);
  EXPECT_EQ(folder.UpdateType, 2);
  EXPECT_EQ(folder.UpdateFrequency, 6);
  // The order box was never checked, so the record gets the special value for no sort. The
  // reopened dialog must read that value back as an unchecked box.
  EXPECT_EQ(folder.SortAttribute, CDlgExternalPlaylist::kNoSort);

  // Reopened: the path is fixed, no sort shown; a missing file is refused.
  folder.ID = 5;
  CDlgExternalPlaylist edit(folder, nullptr);
  EXPECT_TRUE(edit.PathEdit()->isReadOnly());
  EXPECT_FALSE(edit.OrderBox()->isChecked());
  EXPECT_EQ(edit.CodePageList()->currentData().toInt(), 1252);
  // The file is removed after the dialog has opened, so the refusal comes from a check made in
  // accept() and not from one made at opening.
  std::filesystem::remove(Media + "Party Mix.m3u");
  edit.accept();
  EXPECT_EQ(Prompt.Requests.back().mainInstruction, CMsg(384).Text());
  EXPECT_NE(edit.result(), QDialog::Accepted);
}

// The item list's Properties opens the editor of the folder's Type; Cancel
// reports nothing, OK what the editor changed.
TEST_F(CFolderDialogsTest, ItemListPropertiesOpenTheEditorOfTheFolderType) {
  struct CCase {
    int type, subtype;
    const char* dialog;  // empty: none opens
  };
  // Type 31 has no single editor: its subtype decides between the list and the tree, and subtype 8
  // opens none. Type 34 opens none either.
  const CCase cases[] = {{30, 0, "CDlgPlaylist"},       {31, 6, "CDlgDynamicList"}, {31, 7, "CDlgDynamicTree"},
                         {32, 4, "CDlgDiskFolder"},     {33, 15, "CDlgExternalPlaylist"},
                         {31, 8, ""},                   {34, 0, ""}};
  CItemDialogs dialogs;
  for (const CCase& c : cases) {
    const std::string title = "Folder " + std::to_string(c.type) + "/" + std::to_string(c.subtype);
    std::unique_ptr<CDBItemFolder> folder;
    // The folder is stored and read back first, so the editor gets a record as the item list would
    // have it. Only disk folders are given a path.
    ASSERT_TRUE(Main().GetItemFolder(Main().InsertFolder(c.type, VideoRoot, 0, 19, true, title, "", c.subtype, 0, 0,
                                                         c.type == 32 ? Media + "one/" : ""),
                                     folder, true, nullptr));
    CItemDialogResult result;
    const auto shown = AnswerDialogs([&] { result = dialogs.EditFolder(*folder, nullptr); },
                                     [](QDialog& dialog) { dialog.reject(); });
    // With no editor for the folder, EditFolder() returns at once and no name is recorded, hence
    // the empty vector.
    EXPECT_EQ(shown, *c.dialog ? std::vector<std::string>{c.dialog} : std::vector<std::string>{}) << title;
    EXPECT_FALSE(result.accepted) << title;
  }
  std::unique_ptr<CDBItemFolder> playlist;
  ASSERT_TRUE(Main().GetItemFolder(AddSibling("Trip"), playlist, true, nullptr));
  CItemDialogResult result;
  AnswerDialogs([&] { result = dialogs.EditFolder(*playlist, nullptr); },
                [](QDialog& dialog) {
                  qobject_cast<CDlgPlaylist*>(&dialog)->TitleEdit()->setText(QStringLiteral("Road trip"));
                  dialog.accept();
                });
  EXPECT_TRUE(result.accepted && result.changed);
  // The new title is in the very record that was passed in, so the caller can go on using it
  // without reading the folder again.
  EXPECT_EQ(playlist->Title, "Road trip");
  QString name = QStringLiteral("old");
  EXPECT_EQ(AnswerDialogs([&] { EXPECT_FALSE(dialogs.EditText(name, nullptr)); },
                          [](QDialog& dialog) { dialog.reject(); }),
            std::vector<std::string>{"CDlgEdit"});
}

// The folder tree's own dialogs are the real ones: Add Playlist stores what
// the playlist dialog took, Add File links the file the add-file dialog chose.
TEST_F(CFolderDialogsTest, TheTreesAddCommandsUseTheRealDialogs) {
  if (vxmtest::MakeMp3(Media + "one", "a.mp3").empty()) GTEST_SKIP() << "ffmpeg missing";
  CThreadProcessFiles files(false, nullptr, nullptr);
  CThreadProcessCriteria criteria(false);
  // The scanning holds pointers to the workers and the tree one to the scanning. Declared in this
  // order, they are destroyed the other way round, so none outlives what it points to.
  CFolderScanning scanning({&files, nullptr, &criteria, nullptr}, {});
  CVexmiraMediaTreeView tree(nullptr, CFolderTreeServices{nullptr, &scanning});
  ASSERT_TRUE(tree.InitialPopulate());
  // The commands act on the selected folder. This selection is why the playlist's parent and the
  // folder of the linked file are both the video root.
  tree.SelectFolder(VideoRoot);
  const auto shown = AnswerDialogs([&] { tree.OnCommand(vxm::cmd::kAddPlaylist); },
                                   [](QDialog& dialog) {
                                     qobject_cast<CDlgPlaylist*>(&dialog)->TitleEdit()->setText(QStringLiteral("Mix"));
                                     dialog.accept();
                                   });
  EXPECT_EQ(shown, std::vector<std::string>{"CDlgPlaylist"});
  const int64_t id = Number(Main(), "SELECT ID FROM Folders WHERE Type=30 AND Title='Mix' AND ParentID=" +
                                        std::to_string(VideoRoot));
  ASSERT_GT(id, 0);
  // Checks the tree as well as the library: the new playlist must appear without the tree being
  // populated again.
  EXPECT_NE(tree.FindItem(id), nullptr);

  // ChooseFile belongs to the real dialogs class, so the cast is needed to reach it, and it also
  // proves that the tree uses that class by default.
  auto* folders = dynamic_cast<CFolderDialogs*>(&tree.Dialogs());
  ASSERT_NE(folders, nullptr);
  folders->ChooseFile = [this](QWidget*) { return Path("one/a.mp3"); };
  EXPECT_EQ(AnswerDialogs([&] { tree.OnCommand(vxm::cmd::kAddFile); }, [](QDialog& dialog) { dialog.accept(); }),
            std::vector<std::string>{"CDlgAddFile"});
  const std::string linked = "SELECT COUNT(*) FROM FilesToFolders JOIN Files ON Files.ID=FileID WHERE Path LIKE "
                             "'%one/a.mp3' AND FolderID=" + std::to_string(VideoRoot);
  // The link appears some time after the command has returned, so it is polled for up to about
  // five seconds while events keep running.
  for (int i = 0; i < 500 && Number(Main(), linked) < 1; ++i) QTest::qWait(10);
  EXPECT_EQ(Number(Main(), linked), 1);
}

}  // namespace
