// The file properties dialog over a real item list and library file: its
// pages per file type, what OK and the step buttons write, the General
// page's metadata and play-count edits, the metadata dialogs, subtitles of an
// ffmpeg-made film and the conversions of the Transcoding page.
#include <sqlite3.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>

#include "FilePropertiesFixture.h"
#include "ManagerDBEnv.h"
#include "core/db/DBDevice.h"
#include "core/db/DBTranscoding.h"
#include "core/devices/Devices.h"
#include "core/library/DBForcedFile.h"
#include "manager/dialogs/DlgDynamicCriteriaAdd.h"
#include "manager/dialogs/DlgDynamicCriteriaEdit.h"
#include "manager/dialogs/DlgFile.h"
#include "manager/dialogs/FileItemDialogs.h"
#include "manager/shell/CommandIds.h"
#include "manager/shell/CommandRegistry.h"
#include "manager/dialogs/DlgFilePPGeneral.h"
#include "manager/dialogs/DlgFilePPSubtitles.h"
#include "manager/dialogs/DlgFilePPTranscoding.h"
#include "manager/dialogs/DlgFilePS.h"
#include "manager/dialogs/MetadataKinds.h"
#include "manager/shell/AlphaPic.h"
#include "manager/shell/MyBrowseEdit.h"
#include "manager/views/ItemReport.h"
#include "manager/views/ReportModel.h"
#include "manager/views/TranscodingRecord.h"
#include "core/info/OnlineSettings.h"
#include "kit/LoopbackHttpServer.h"
#include "manager/dialogs/DlgFilePPOnlineMetadata.h"
#include "support/MediaFixtures.h"

namespace {

using EPage = CDlgFilePS::EPage;

// Gives each test a library of three files and a filled list over it. Make writes rows but no
// media files, so a test that needs real files creates media/ and its content itself.
class FilePropertiesTest : public CManagerDBEnv {
protected:
  // The library has to be filled before the view is made, since MakeView reads the folder at once;
  // the row count proves that it did.
  void SetUp() override {
    CManagerDBEnv::SetUp();
    Library.Make(Main(), Root() + "media/");
    View = Library.MakeView();
    ASSERT_EQ(View->RowCount(), 3);
  }
  // The view goes first because it works on the library that the base class is about to tear down.
  void TearDown() override {
    View.reset();
    CManagerDBEnv::TearDown();
  }
  // The dialog gets the very item that the list row holds, so edits made in the dialog can be read
  // back through Row() before anything is stored.
  std::unique_ptr<CDlgFile> Open(int64_t id) {
    return std::make_unique<CDlgFile>(CFilePropertiesLibrary::Row(*View, id), View.get(), nullptr, &Library.Tree);
  }
  static QStringList Tabs(const CDlgFilePS& sheet) {
    QStringList tabs;
    for (int i = 0; i < sheet.count(); ++i) tabs << sheet.tabText(i);
    return tabs;
  }
  // SQLite's running total of rows changed through this connection. Two equal readings mean that
  // nothing was written through it in between.
  int64_t Changes() { return sqlite3_total_changes(Main().Handle()); }
  // Counts links of one kind, not distinct values; the join is needed because the kind is stored
  // with the value and not with the link.
  int64_t Links(int64_t fileId, int kind) {
    return Number(Main(), "SELECT COUNT(*) FROM MetadataToFiles l JOIN Metadata m ON m.ID=l.DataID WHERE l.FileID=" +
                              std::to_string(fileId) + " AND m.DataType=" + std::to_string(kind));
  }
  std::string Title(int64_t id) { return Text(Main(), "SELECT Title FROM Files WHERE ID=" + std::to_string(id)); }

  // Declared before View because the view keeps pointers to its Tree and Queue; members are
  // destroyed in reverse order, so the view goes first.
  CFilePropertiesLibrary Library;
  std::unique_ptr<CVexmiraMediaView> View;
};

TEST_F(FilePropertiesTest, PagesFollowTheFileType) {
  const struct {
    int64_t CFilePropertiesLibrary::*file;
    QStringList tabs;
  } cases[] = {
      {&CFilePropertiesLibrary::Music, {"General", "Transcoding"}},
      {&CFilePropertiesLibrary::Video, {"General", "Online Metadata", "Subtitles", "Transcoding"}},
      {&CFilePropertiesLibrary::Picture, {"General", "Transcoding"}},
  };
  for (const auto& c : cases) {
    auto dialog = Open(Library.*c.file);
    // The music and picture cases expect the same two tabs; only the video adds Online Metadata
    // and Subtitles.
    EXPECT_EQ(Tabs(*dialog->Sheet()), c.tabs);
    EXPECT_EQ(dialog->Sheet()->ActivePage(), EPage::kGeneral);
    EXPECT_TRUE(dialog->Sheet()->IsMade(dialog->Sheet()->General()));
    // Pages not shown are not made.
    EXPECT_FALSE(dialog->Sheet()->IsMade(dialog->Sheet()->Transcoding()));
  }
  // The rows are music, video, picture in title order: Film, Photo, Song.
  auto dialog = Open(Library.Video);
  // Film is the first row, so there is nothing to step back to.
  EXPECT_FALSE(dialog->PreviousButton()->isEnabled());
  EXPECT_TRUE(dialog->NextButton()->isEnabled());
  ASSERT_TRUE(dialog->Sheet()->ActivatePage(EPage::kSubtitles));
  // Steps from the film's Subtitles page to the picture, which has no such page, so the sheet
  // falls back to General.
  dialog->OnStep(true);
  EXPECT_EQ(dialog->File()->ID, Library.Picture);
  EXPECT_EQ(dialog->Sheet()->ActivePage(), EPage::kGeneral);
  // Stepping moves the list's current row along with the dialog.
  EXPECT_EQ(View->FindFileRow(Library.Picture), View->Report()->currentIndex().row());
  dialog->OnStep(false);
  EXPECT_EQ(dialog->File()->ID, Library.Video);
  // The fallback is lasting: back on the film, the sheet does not return to Subtitles.
  EXPECT_EQ(dialog->Sheet()->ActivePage(), EPage::kGeneral);
  ASSERT_TRUE(dialog->Sheet()->ActivatePage(EPage::kTranscoding));
  dialog->OnStep(true);
  // Both files have a Transcoding page, so this time the page survives the step.
  EXPECT_EQ(dialog->Sheet()->ActivePage(), EPage::kTranscoding);
  EXPECT_TRUE(Prompt.Requests.empty());
}

TEST_F(FilePropertiesTest, UnchangedOkWritesNothing) {
  for (const int64_t id : {Library.Music, Library.Video, Library.Picture}) {
    auto dialog = Open(id);
    // Activating a page makes it, so OK has more than the General page to go through. The result
    // is ignored because music and picture lack two of these pages.
    for (EPage page : {EPage::kTranscoding, EPage::kSubtitles, EPage::kOnline}) dialog->Sheet()->ActivatePage(page);
    // Read after the pages are made, so the comparison covers just what accept() does.
    const int64_t before = Changes();
    EXPECT_FALSE(dialog->Sheet()->IsModified());
    dialog->accept();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(Changes(), before);
    EXPECT_FALSE(dialog->ReloadList());
    EXPECT_TRUE(Library.Queue.Items.empty());
  }
}

TEST_F(FilePropertiesTest, AnUntitledFileStoresTheUntitledText) {
  CDBItemFile* file = CFilePropertiesLibrary::Row(*View, Library.Music);
  // Clears the title in the list's item alone; the library row still says "Song" and the sort
  // title is untouched.
  file->Title.clear();
  auto dialog = Open(Library.Music);
  CDlgFilePPGeneral& general = *dialog->Sheet()->General();
  // The replacement text counts as an edit as soon as the dialog opens, which is why OK has
  // something to store although the user typed nothing.
  EXPECT_EQ(general.TitleEdit()->text(), "<Untitled>");
  EXPECT_TRUE(dialog->Sheet()->IsModified());
  // An emptied sort title is refused and nothing is written.
  general.TitleEdit()->SetValue(QString());
  const int64_t before = Changes();
  dialog->accept();
  EXPECT_NE(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(Changes(), before);
  ASSERT_EQ(Prompt.Requests.size(), 1u);
  EXPECT_EQ(Prompt.Requests[0].mainInstruction, "You cannot have an empty name!");
  // SetValue restores the sort title, while text() holds the title. That is why "<Untitled>", not
  // "Song", is what reaches the library below.
  general.TitleEdit()->SetValue(QStringLiteral("Song"));
  dialog->accept();
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(Title(Library.Music), "<Untitled>");
  EXPECT_TRUE(dialog->ReloadList());
  // One save gives one queue entry; the refused attempt before it left none.
  ASSERT_EQ(Library.Queue.Items.size(), 1u);
  EXPECT_EQ(Library.Queue.Items[0].first, Library.Music);
}

TEST_F(FilePropertiesTest, MetadataAddedAndDeletedOnTheGeneralPage) {
  auto dialog = Open(Library.Music);
  CDlgFilePPGeneral& general = *dialog->Sheet()->General();
  SelectMetadataKind(general.Kinds(), kMetadataGenre);
  ASSERT_EQ(general.Values()->count(), 1);
  EXPECT_EQ(general.Values()->item(0)->text(), "Rock");
  // Adding and deleting a value leaves the page unchanged.
  OnNextDialog<CDlgDynamicCriteriaAdd>([](CDlgDynamicCriteriaAdd& add) {
    // The handler has to be registered before OnAdd, because OnAdd runs the dialog to its end and
    // returns with the list already updated.
    add.TitleEdit()->setText(QStringLiteral("Jazz"));
    add.accept();
  });
  general.OnAdd();
  ASSERT_EQ(general.Values()->count(), 2);
  // Row 0 is the stored "Rock", so row 1 is the "Jazz" just added.
  general.Values()->setCurrentRow(1);
  general.OnDelete();
  EXPECT_FALSE(dialog->Sheet()->IsModified());

  OnNextDialog<CDlgDynamicCriteriaAdd>([](CDlgDynamicCriteriaAdd& add) {
    add.TitleEdit()->setText(QStringLiteral("Jazz"));
    add.accept();
  });
  general.OnAdd();
  // An album replaces the one the file has.
  SelectMetadataKind(general.Kinds(), kMetadataAlbum);
  // A file has at most one album here: "Second" takes the place of "First", so the list ends with
  // one entry where genres would have grown to two.
  for (const char* album : {"First", "Second"}) {
    OnNextDialog<CDlgDynamicCriteriaAdd>([album](CDlgDynamicCriteriaAdd& add) {
      add.TitleEdit()->setText(QString::fromLatin1(album));
      add.accept();
    });
    general.OnAdd();
  }
  ASSERT_EQ(general.Values()->count(), 1);
  EXPECT_TRUE(dialog->Sheet()->IsModified());
  dialog->accept();
  ASSERT_EQ(dialog->result(), QDialog::Accepted);
  // "Rock" from the fixture and the "Jazz" added last; the earlier "Jazz" was deleted before it
  // was stored.
  EXPECT_EQ(Links(Library.Music, kMetadataGenre), 2);
  EXPECT_EQ(Links(Library.Music, kMetadataAlbum), 1);
  EXPECT_EQ(CFilePropertiesLibrary::Row(*View, Library.Music)->AlbumName, "Second");

  // Deleting "Rock" and adding it again counts as a change; the links end as before.
  auto again = Open(Library.Music);
  CDlgFilePPGeneral& page = *again->Sheet()->General();
  SelectMetadataKind(page.Kinds(), kMetadataGenre);
  ASSERT_EQ(page.Values()->count(), 2);
  // Looked up by text so that the test does not depend on the order in which the two stored genres
  // are listed.
  page.Values()->setCurrentItem(page.Values()->findItems(QStringLiteral("Rock"), Qt::MatchExactly).value(0));
  page.OnDelete();
  OnNextDialog<CDlgDynamicCriteriaAdd>([](CDlgDynamicCriteriaAdd& add) {
    add.TitleEdit()->setText(QStringLiteral("Rock"));
    add.accept();
  });
  page.OnAdd();
  // Unlike adding and then deleting a new value, removing a stored one and typing it again is not
  // cancelled out.
  EXPECT_TRUE(again->Sheet()->IsModified());
  again->accept();
  EXPECT_EQ(Links(Library.Music, kMetadataGenre), 2);
  std::unique_ptr<CDBItemFile> stored;
  ASSERT_TRUE(Main().GetItemFile(Library.Music, stored) && stored);
  // Reads the file afresh from the library, so it checks what was stored and not what the list's
  // item holds.
  EXPECT_EQ(stored->Genres.size(), 2u);
  EXPECT_TRUE(Prompt.Requests.empty());
}

TEST_F(FilePropertiesTest, SetTodayTwiceThenCancel) {
  auto dialog = Open(Library.Picture);
  CDlgFilePPGeneral& general = *dialog->Sheet()->General();
  const int64_t before = Changes();
  // Each call adds one to the play count and sets the date, so two calls must show 2.
  general.OnSetToday();
  general.OnSetToday();
  CDBItemFile* file = CFilePropertiesLibrary::Row(*View, Library.Picture);
  // The item changes at once, without OK; the library row is what stays behind until a save.
  EXPECT_EQ(file->PlayCount, 2);
  EXPECT_EQ(general.PlayCount()->text(), "2");
  EXPECT_GT(file->DateLastPlayed.Value, 40000.0);
  EXPECT_FALSE(general.LastPlayed()->text().isEmpty());
  dialog->reject();
  // After Cancel neither the two clicks nor the closing of the dialog has written a row.
  EXPECT_EQ(Changes(), before);
  EXPECT_EQ(Number(Main(), "SELECT PlayCount FROM Files WHERE ID=" + std::to_string(Library.Picture)), 0);
  // Reset empties both again in the item.
  auto second = Open(Library.Picture);
  // Works on the same list item as before, so `file` shows the result directly.
  second->Sheet()->General()->OnReset();
  EXPECT_EQ(file->PlayCount, 0);
  EXPECT_EQ(file->DateLastPlayed.Value, 0.0);
  EXPECT_TRUE(second->Sheet()->General()->LastPlayed()->text().isEmpty());
}

TEST_F(FilePropertiesTest, SteppingWithChangesAsks) {
  // Cancel stays on the film, the second link steps on and drops the edit, and the first link
  // saves before stepping. The saving case must come last, because the others expect the stored
  // title to be "Film" still.
  const struct {
    int answer;
    int64_t CFilePropertiesLibrary::*shownAfter;
    const char* stored;
  } cases[] = {
      {vxm::prompt::kIdCancel, &CFilePropertiesLibrary::Video, "Film"},
      {vxm::prompt::kFirstLinkId + 1, &CFilePropertiesLibrary::Picture, "Film"},
      {vxm::prompt::kFirstLinkId, &CFilePropertiesLibrary::Picture, "Changed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    Prompt.Requests.clear();
    auto dialog = Open(Library.Video);
    dialog->Sheet()->General()->TitleEdit()->setText(QStringLiteral("Changed"));
    // The answer has to be queued before OnStep, which asks its question and acts on the answer
    // before it returns.
    Prompt.Answers = {c.answer};
    dialog->OnStep(true);
    ASSERT_EQ(Prompt.Requests.size(), 1u);
    EXPECT_EQ(Prompt.Requests[0].links.size(), 3u);
    EXPECT_EQ(Prompt.Requests[0].mainIcon, vxm::prompt::kIconQuestion);
    EXPECT_EQ(dialog->File()->ID, Library.*c.shownAfter);
    EXPECT_EQ(Title(Library.Video), c.stored);
    // Asks for a list refill only in the case that saved.
    EXPECT_EQ(dialog->ReloadList(), std::string(c.stored) == "Changed");
    // Cancel after a save keeps it and the flags.
    dialog->reject();
    EXPECT_EQ(Title(Library.Video), c.stored);
    EXPECT_EQ(dialog->ReloadList(), std::string(c.stored) == "Changed");
  }
}

TEST_F(FilePropertiesTest, ADifferentPictureIsStoredWithoutARefill) {
  auto dialog = Open(Library.Picture);
  // An empty result means that ffmpeg could not make the image, and the test is skipped.
  const QString png = QString::fromStdString(vxmtest::MakePng(Root()));
  if (png.isEmpty()) GTEST_SKIP() << "ffmpeg missing";
  ASSERT_TRUE(dialog->Picture()->AddImageFile(png));
  dialog->accept();
  ASSERT_EQ(dialog->result(), QDialog::Accepted);
  const int64_t thumbnail =
      Number(Main(), "SELECT ThumbnailID FROM Files WHERE ID=" + std::to_string(Library.Picture));
  EXPECT_GT(thumbnail, 0);
  // The ID in the file row must lead to a thumbnail that exists.
  EXPECT_EQ(Number(Main(), "SELECT COUNT(*) FROM Thumbnails WHERE ID=" + std::to_string(thumbnail)), 1);
  // A new picture alone needs no refill of the list, yet the file is still handed to the criteria
  // queue.
  EXPECT_FALSE(dialog->ReloadList());
  EXPECT_EQ(Library.Queue.Items.size(), 1u);
}

TEST(AddMetadataDialogTest, Rules) {
  // Without a library: an empty value list; the rules of the kind and the text.
  const struct {
    int kind;
    const char* typed;
    int expectedKindIndex;
    const char* error;
  } cases[] = {
      {kMetadataGenre, "", 5, "You cannot have an empty name!"},
      {99, "New", 0, "You need to select a metadata type!"},
      {kMetadataAlbum, "New", 1, nullptr},
  };
  for (const auto& c : cases) {
    // There is no fixture here, so the prompt is installed by hand and the old one put back. A
    // fresh one for each case keeps its request count at one or none.
    CScriptedPrompt prompt;
    IPrompt* old = SetPrompt(&prompt);
    CDlgDynamicCriteriaAdd dialog(c.kind, nullptr);
    // Kind 99 is not in the list and falls back to index 0, where no type is chosen and the value
    // list stays disabled.
    EXPECT_EQ(dialog.Kinds()->currentIndex(), c.expectedKindIndex);
    EXPECT_EQ(dialog.Values()->isEnabled(), c.expectedKindIndex != 0);
    dialog.TitleEdit()->setText(QString::fromLatin1(c.typed));
    dialog.accept();
    if (c.error) {
      ASSERT_EQ(prompt.Requests.size(), 1u);
      EXPECT_EQ(prompt.Requests[0].mainInstruction, c.error);
      EXPECT_EQ(prompt.Requests[0].mainIcon, vxm::prompt::kIconError);
    } else {
      EXPECT_EQ(dialog.result(), QDialog::Accepted);
      EXPECT_EQ(dialog.Result().Data, c.typed);
      EXPECT_EQ(dialog.Result().DataType, c.kind);
    }
    SetPrompt(old);
  }
}

TEST_F(FilePropertiesTest, AddMetadataOffersTheKindsValues) {
  CDlgDynamicCriteriaAdd dialog(kMetadataGenre, nullptr);
  QStringList values;
  for (int row = 0; row < dialog.Values()->count(); ++row) values << dialog.Values()->item(row)->text();
  // "Drama" comes from the video and "Rock" from the music file; the entry for a new value stands
  // before them.
  EXPECT_EQ(values, QStringList({"<add new metadata>", "Drama", "Rock"}));
  EXPECT_EQ(dialog.Values()->currentRow(), -1);
  // Typing the start of a value selects it; OK returns what was typed.
  dialog.TitleEdit()->setText(QStringLiteral("ro"));
  // The match ignores case: "ro" finds "Rock" at row 2. Selecting it does not complete the text,
  // so the result is still "ro".
  EXPECT_EQ(dialog.Values()->currentRow(), 2);
  EXPECT_TRUE(dialog.TitleEdit()->isEnabled());
  dialog.accept();
  EXPECT_EQ(dialog.Result().Data, "ro");
  // Another kind brings its own values; an existing text under "<add new metadata>" is refused.
  CDlgDynamicCriteriaAdd other(kMetadataGenre, nullptr);
  SelectMetadataKind(other.Kinds(), kMetadataArtist);
  ASSERT_EQ(other.Values()->count(), 3);
  EXPECT_EQ(other.Values()->item(1)->text(), "Ann Artist");
  other.TitleEdit()->setText(QStringLiteral("ann artist"));
  {
    // Typing has already selected "Ann Artist" at row 1. Row 0 is forced with signals blocked, so
    // the dialog does not react to the change and accept() meets the typed text together with the
    // entry for a new value.
    const QSignalBlocker quiet(other.Values());
    other.Values()->setCurrentRow(0);
  }
  other.accept();
  ASSERT_EQ(Prompt.Requests.size(), 1u);
  // The comparison ignores case as well, so "ann artist" counts as the stored "Ann Artist".
  EXPECT_EQ(Prompt.Requests[0].mainInstruction, "The metadata type and name already exists!");
  EXPECT_NE(other.result(), QDialog::Accepted);
}

TEST_F(FilePropertiesTest, EditMetadataRenamesAndMerges) {
  // "Drama" (the video) merges into "Rock" (the music file), renamed "Rock & Drama".
  const int64_t rock = Main().GetMetadataID(kMetadataGenre, "Rock");
  const int64_t drama = Main().GetMetadataID(kMetadataGenre, "Drama");
  ASSERT_GT(rock, 0);
  ASSERT_GT(drama, 0);
  // Collects the calls the dialog makes for folders that carry the metadata's name, in the order
  // they arrive.
  std::vector<std::tuple<QString, QString, int, bool>> folderUpdates;
  CFilePropertiesQueue queue;
  CDlgDynamicCriteriaEdit dialog(nullptr, &queue, [&](const QString& a, const QString& b, int kind, bool merge) {
    folderUpdates.emplace_back(a, b, kind, merge);
  });
  EXPECT_FALSE(dialog.Values()->isEnabled());
  // The checks come one by one: first a missing value, then an empty name, then a merge without a
  // second value. Each accept() below gets one step further and leaves the dialog open.
  dialog.accept();
  ASSERT_EQ(Prompt.Requests.size(), 1u);
  EXPECT_EQ(Prompt.Requests[0].mainInstruction, "You need to select a metadata value you wish to modify!");
  SelectMetadataKind(dialog.Kinds(), kMetadataGenre);
  dialog.accept();
  EXPECT_EQ(Prompt.Requests.back().mainInstruction, "You cannot have an empty name!");
  // One entry that stands for no value, then "Drama" and "Rock".
  ASSERT_EQ(dialog.Values()->count(), 3);
  dialog.Values()->setCurrentIndex(dialog.Values()->findData(qint64(rock)));
  EXPECT_EQ(dialog.TitleEdit()->text(), "Rock");
  // The merge list never offers the edited value.
  EXPECT_EQ(dialog.MergeValues()->count(), 2);
  EXPECT_EQ(dialog.MergeValues()->findData(qint64(rock)), -1);
  dialog.Combine()->setChecked(true);
  EXPECT_TRUE(dialog.MergeValues()->isEnabled());
  dialog.accept();
  EXPECT_EQ(Prompt.Requests.back().mainInstruction,
            "You have specified to combine metadata, but have not selected the additional metadata!");
  dialog.MergeValues()->setCurrentIndex(dialog.MergeValues()->findData(qint64(drama)));
  dialog.TitleEdit()->setText(QStringLiteral("Rock & Drama"));
  dialog.accept();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  // The edited value keeps its ID and takes the new name, while the merged value is gone and its
  // ID reads as empty text.
  EXPECT_EQ(Main().GetMetadataValue(rock), "Rock & Drama");
  EXPECT_EQ(Main().GetMetadataValue(drama), "");
  EXPECT_EQ(Links(Library.Video, kMetadataGenre), 1);
  // The video's link has moved over from "Drama", so both files now hang on the one value.
  EXPECT_EQ(Number(Main(), "SELECT COUNT(*) FROM MetadataToFiles WHERE DataID=" + std::to_string(rock)), 2);
  ASSERT_EQ(queue.Items.size(), 1u);
  // Only the video is queued, since its link changed to another value; the music file kept its
  // link.
  EXPECT_EQ(queue.Items[0].first, Library.Video);
  // One call for each old name: the merged one with true first, then the renamed one with false.
  // The 3 is the genre kind as the callback receives it.
  ASSERT_EQ(folderUpdates.size(), 2u);
  EXPECT_EQ(folderUpdates[0], std::make_tuple(QString("Drama"), QString("Rock & Drama"), 3, true));
  EXPECT_EQ(folderUpdates[1], std::make_tuple(QString("Rock"), QString("Rock & Drama"), 3, false));
  // The next opening no longer offers the merged value; another kind clears both lists.
  CDlgDynamicCriteriaEdit next(nullptr, nullptr, {});
  SelectMetadataKind(next.Kinds(), kMetadataGenre);
  EXPECT_EQ(next.Values()->findText(QStringLiteral("Drama")), -1);
  // Index 1 is the first real value. Selecting it fills the title, so that clearing it on the
  // change of kind can be seen.
  next.Values()->setCurrentIndex(1);
  SelectMetadataKind(next.Kinds(), kMetadataStudio);
  EXPECT_TRUE(next.TitleEdit()->text().isEmpty());
  // The fixture has no studios, which leaves just the entry without a value in each list.
  EXPECT_EQ(next.Values()->count(), 1);
  EXPECT_EQ(next.MergeValues()->count(), 1);
}

TEST_F(FilePropertiesTest, TheEditMetadataCommandShowsTheDialog) {
  CMainFrame& frame = Frame();
  bool shown = false;
  // The handler closes the dialog again; otherwise Execute would wait for a user.
  OnNextDialog<CDlgDynamicCriteriaEdit>([&shown](CDlgDynamicCriteriaEdit& dialog) {
    shown = true;
    dialog.reject();
  });
  frame.Commands().Execute(vxm::cmd::kEditMetadata);
  EXPECT_TRUE(shown);
}

TEST_F(FilePropertiesTest, RenamingWithoutMergeQueuesNothing) {
  const int64_t rock = Main().GetMetadataID(kMetadataGenre, "Rock");
  CFilePropertiesQueue queue;
  int updates = 0;
  // A merge call would add 100, so a total of 1 proves both that there was one call and that it
  // was a plain rename.
  CDlgDynamicCriteriaEdit dialog(nullptr, &queue, [&](const QString&, const QString&, int, bool merge) {
    updates += merge ? 100 : 1;
  });
  SelectMetadataKind(dialog.Kinds(), kMetadataGenre);
  dialog.Values()->setCurrentIndex(dialog.Values()->findData(qint64(rock)));
  dialog.TitleEdit()->setText(QStringLiteral("Rock Music"));
  dialog.accept();
  EXPECT_EQ(Main().GetMetadataValue(rock), "Rock Music");
  // The links still point to the same ID, so no file needs new criteria.
  EXPECT_TRUE(queue.Items.empty());
  EXPECT_EQ(updates, 1);
}

TEST_F(FilePropertiesTest, ActionsMoveCopyAndRenameOnDisk) {
  const QString media = QString::fromStdString(Root() + "media/");
  ASSERT_TRUE(QDir().mkpath(media));
  {
    // The scope closes the file, and so writes out its bytes, before the dialog renames it.
    QFile song(media + "Song.mp3");
    ASSERT_TRUE(song.open(QIODevice::WriteOnly));
    song.write("tone");
  }
  auto dialog = Open(Library.Music);
  QString offered;
  // Takes the place of the name prompt: it notes the name offered, puts in the new one and returns
  // true to go on.
  dialog->EditName = [&offered](QString& name) {
    offered = name;
    name = QStringLiteral("Renamed");
    return true;
  };
  QStringList starts;
  QString chosen;
  // Takes the place of the folder chooser and notes the folder it was asked to start in. `chosen`
  // is captured by reference, so each step below sets it before calling OnAction.
  dialog->ChooseFolder = [&](const QString& start) {
    starts << start;
    QDir().mkpath(chosen);
    return chosen;
  };
  const auto stored = [this] { return Text(Main(), "SELECT Path FROM Files WHERE ID=" + std::to_string(Library.Music)); };

  dialog->OnAction(CDlgFile::kRenameOnDisk);
  // The name is offered without its extension, which is added again: "Renamed" becomes
  // Renamed.mp3.
  EXPECT_EQ(offered, "Song");
  EXPECT_TRUE(QFile::exists(media + "Renamed.mp3"));
  EXPECT_EQ(stored(), (media + "Renamed.mp3").toStdString());

  chosen = QString::fromStdString(Root() + "copies");
  dialog->OnAction(CDlgFile::kCopyTo);
  EXPECT_TRUE(QFile::exists(chosen + "/Renamed.mp3"));
  // A copy leaves the library on the original file.
  EXPECT_EQ(stored(), (media + "Renamed.mp3").toStdString());

  // Cancelled at the question: no folder is asked for.
  Prompt.Answers = {vxm::prompt::kIdCancel};
  dialog->OnAction(CDlgFile::kMoveTo);
  // The one start is that of the copy; the cancelled move did not get as far as the chooser.
  EXPECT_EQ(starts.size(), 1);
  chosen = QString::fromStdString(Root() + "moved");
  // The second link lets the move go ahead on disk, and the library path goes with it.
  Prompt.Answers = {vxm::prompt::kFirstLinkId + 1};
  dialog->OnAction(CDlgFile::kMoveTo);
  EXPECT_TRUE(QFile::exists(chosen + "/Renamed.mp3"));
  EXPECT_FALSE(QFile::exists(media + "Renamed.mp3"));
  EXPECT_EQ(stored(), (chosen + "/Renamed.mp3").toStdString());
  ASSERT_EQ(starts.size(), 2);
  // Copies and moves remember their folders separately: a copy has been made already, but the
  // first move still has no start folder.
  EXPECT_TRUE(starts[1].isEmpty());
  // The next copy starts where the last one went.
  dialog->OnAction(CDlgFile::kCopyTo);
  // Checks the start folder alone; `chosen` still names the folder of the move, where the file
  // already lies.
  EXPECT_EQ(starts.back(), QString::fromStdString(Root() + "copies"));
}

TEST_F(FilePropertiesTest, TheListsPropertiesCommandOpensTheDialog) {
  // The dialogs and the view need each other: the view takes the dialogs when it is made, and
  // SetView then closes the circle.
  CFileItemDialogs dialogs(&Library.Tree);
  View = Library.MakeView(&dialogs);
  dialogs.SetView(View.get());
  // The command acts on the selected row, so the film has to be selected first.
  View->SelectRow(View->FindFileRow(Library.Video));
  int64_t shown = 0;
  OnNextDialog<CDlgFile>([&shown](CDlgFile& dialog) {
    shown = dialog.File()->ID;
    dialog.Sheet()->General()->TitleEdit()->setText(QStringLiteral("From the list"));
    dialog.accept();
  });
  // Runs the dialog to its end, so the handler has already saved when the checks below begin.
  EXPECT_TRUE(View->OnCommand(vxm::cmd::kProperties));
  EXPECT_EQ(shown, Library.Video);
  EXPECT_EQ(Title(Library.Video), "From the list");
  // The refill after the save shows the new title.
  EXPECT_EQ(CFilePropertiesLibrary::Row(*View, Library.Video)->Title, "From the list");
}

TEST(SubtitleLanguageTest, ThreeLowerCaseLettersOrNothing) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {{"", true}, {"eng", true}, {"en", false}, {"ENG", false}, {"engl", false}, {"e1g", false}};
  // The empty text is valid because a subtitle may have no language. The refused ones fail on
  // length, capitals or a digit.
  for (const auto& c : cases) EXPECT_EQ(CDlgFilePPSubtitles::IsValidLanguage(QString::fromLatin1(c.text)), c.valid) << c.text;
}

TEST_F(FilePropertiesTest, SubtitlesReloadListsTheTextSubtitle) {
  const std::string srt = Root() + "media/sub.srt";
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Root() + "media")));
  {
    QFile file(QString::fromStdString(srt));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("1\n00:00:00,000 --> 00:00:00,900\nHello there\n\n");
  }
  // Makes one second of plain blue picture with the text file muxed in as its single subtitle
  // stream, marked "eng".
  const std::string film = vxmtest::MakeWithFfmpeg(
      {"-f", "lavfi", "-i", "color=c=blue:s=64x48:d=1", "-i", srt, "-map", "0", "-map", "1", "-c:v", "mpeg4",
       "-c:s", "srt", "-metadata:s:s:0", "language=eng"},
      Root() + "media/", "subbed.mkv");
  if (film.empty()) GTEST_SKIP() << "ffmpeg missing";
  // Removed so that the text survives only inside the film and cannot turn up later as a file of
  // its own.
  QFile::remove(QString::fromStdString(srt));
  CDBItemFile* item = CFilePropertiesLibrary::Row(*View, Library.Video);
  // The path is changed in the list's item and in the library, so the dialog meets the same film
  // whichever it reads.
  item->Path = film;
  ASSERT_TRUE(Main().SetFilePath(Library.Video, film));
  auto dialog = Open(Library.Video);
  ASSERT_TRUE(dialog->Sheet()->ActivatePage(EPage::kSubtitles));
  CDlgFilePPSubtitles& page = *dialog->Sheet()->Subtitles();
  // Opening the page does not list the film's streams; that takes the reload below.
  EXPECT_FALSE(page.Embedded()->isEnabled());
  EXPECT_FALSE(dialog->Sheet()->IsModified());
  page.OnEmbeddedReload();
  ASSERT_EQ(page.Embedded()->count(), 1);
  EXPECT_TRUE(page.Embedded()->isEnabled());
  EXPECT_TRUE(page.Embedded()->itemText(0).contains(QStringLiteral("(eng)"))) << page.Embedded()->itemText(0).toStdString();
  EXPECT_EQ(page.EmbeddedLanguage()->text(), "eng");
  // Listing the stream already counts as a change, even before its language or description is
  // edited.
  EXPECT_TRUE(page.Modified());
  EXPECT_TRUE(dialog->Sheet()->IsModified());
  // A refused language writes nothing; a valid one is stored with the description.
  page.EmbeddedLanguage()->setText(QStringLiteral("EN"));
  // "EN" is too short and in capitals; either is enough for the refusal.
  page.OnEmbeddedUpdate();
  ASSERT_EQ(Prompt.Requests.size(), 1u);
  EXPECT_EQ(Prompt.Requests[0].mainInstruction, "The language priority is not set correctly!");
  page.EmbeddedDescription()->setText(QStringLiteral("Director"));
  page.EmbeddedLanguage()->setText(QStringLiteral("deu"));
  page.OnEmbeddedUpdate();
  // The entry's label is rebuilt from the new language and description.
  EXPECT_TRUE(page.Embedded()->itemText(0).endsWith(QStringLiteral("(deu) - Director")));

  // An external subtitle beside the film is found, relabelled and deleted.
  {
    QFile side(QString::fromStdString(Root() + "media/subbed.srt"));
    ASSERT_TRUE(side.open(QIODevice::WriteOnly));
    // Long enough for the converted text to be kept.
    for (int cue = 1; cue <= 40; ++cue)
      side.write(QStringLiteral("%1\n00:00:%2,000 --> 00:00:%2,900\nBeside the film, line %1\n\n")
                     .arg(cue)
                     .arg(cue, 2, 10, QLatin1Char('0'))
                     .toUtf8());
  }
  // The list may hold entries already, so the test checks that it grows and not for a fixed count.
  const int before = page.Available()->count();
  page.OnAvailableReload();
  ASSERT_GT(page.Available()->count(), before);
  int row = -1;
  // The row is searched by file name because its position is not fixed.
  for (int i = 0; i < page.Available()->count(); ++i)
    if (page.Available()->itemText(i).contains(QStringLiteral("subbed.srt"))) row = i;
  ASSERT_GE(row, 0) << page.Available()->itemText(0).toStdString();
  page.Available()->setCurrentIndex(row);
  // Selecting an entry loads its text into the page.
  EXPECT_TRUE(page.Text()->toPlainText().contains(QStringLiteral("Beside the film")));
  page.AvailableLanguage()->setText(QStringLiteral("fre"));
  page.OnAvailableUpdate();
  // The update writes to the library straight away, without waiting for OK.
  EXPECT_EQ(Number(Main(), "SELECT COUNT(*) FROM Subtitles WHERE SubtitleLanguage='fre' AND FileID=" +
                               std::to_string(Library.Video)),
            1);
  // Found by its new language and not by the old row number, which need not hold after the update.
  page.Available()->setCurrentIndex(page.Available()->findText(QStringLiteral("fre"), Qt::MatchContains));
  // Deleting asks first, so the answer must be waiting.
  Prompt.Answers = {vxm::prompt::kIdYes};
  page.OnAvailableDelete();
  EXPECT_EQ(Number(Main(), "SELECT COUNT(*) FROM Subtitles WHERE SubtitleFile LIKE '%subbed.srt' AND FileID=" +
                               std::to_string(Library.Video)),
            0);
}

TEST_F(FilePropertiesTest, TranscodingDeleteOfARunningAndOfAFinishedConversion) {
  CDBDevice client;
  client.IPAddress = "10.0.0.9";
  client.DeviceUUID = "uuid:tv";
  // The forced file below refers to the device by this ID.
  const int64_t device = CDBConfig::GetDB(false, true)->AddDevice(client);
  ASSERT_GT(device, 0);
  CDBForcedFile forced;
  forced.FileID = Library.Video;
  forced.DeviceID = device;
  forced.ContainerID = "ts-h264";
  // This row, a conversion set for one file and one device, is what gives the page its single
  // record.
  Main().AddForcedFile(forced);
  const std::string forcedRows = "SELECT COUNT(*) FROM ForcedFile WHERE FileID=" + std::to_string(Library.Video);

  auto dialog = Open(Library.Video);
  ASSERT_TRUE(dialog->Sheet()->ActivatePage(EPage::kTranscoding));
  CDlgFilePPTranscoding& page = *dialog->Sheet()->Transcoding();
  // The dialog has not been shown, so isVisible() would be false regardless; isVisibleTo asks
  // whether the box would show together with its page.
  EXPECT_TRUE(page.NoBurn()->isVisibleTo(&page));
  ASSERT_EQ(page.Model()->rowCount(), 1);
  const auto* record = dynamic_cast<CTranscodingRecord*>(page.Model()->Record(0));
  ASSERT_NE(record, nullptr);
  CDevices devices;
  // The output path is worked out from the record and is known before the conversion exists, which
  // lets the test put a file there itself.
  const QString path = record->OutputPath(Main(), devices);
  ASSERT_FALSE(path.isEmpty());
  page.Report()->selectionModel()->select(page.Model()->index(0, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // Never made: Delete but no Save As.
  EXPECT_TRUE(page.DeleteButton()->isEnabled());
  EXPECT_FALSE(page.SaveAsButton()->isEnabled());

  CDBTranscoding job;
  job.FileID = Library.Video;
  job.DeviceID = device;
  job.Status = TRANSCODING_CONVERTING;
  // The job names the same file, device and path as the record, which ties it to the row on the
  // page.
  job.TranscodingPath = path.toStdString();
  const int64_t jobId = Helper().AddTranscoding(job);
  ASSERT_GT(jobId, 0);
  // The output's folder may not exist yet, and QFile does not create folders.
  QDir().mkpath(QFileInfo(path).path());
  {
    QFile output(path);
    ASSERT_TRUE(output.open(QIODevice::WriteOnly));
    output.write("converted");
  }
  Prompt.Answers = {vxm::prompt::kIdYes};
  page.OnDelete();
  // While the job runs, Delete only sets its status to 6; the forced row and the partly made file
  // stay.
  EXPECT_EQ(Number(Helper(), "SELECT Status FROM Transcoding WHERE ID=" + std::to_string(jobId)), 6);
  EXPECT_EQ(Number(Main(), forcedRows), 1);
  EXPECT_TRUE(QFile::exists(path));
  ASSERT_EQ(Prompt.Requests.size(), 1u);
  EXPECT_EQ(Prompt.Requests[0].commonButtons,
            vxm::prompt::kButtonYes | vxm::prompt::kButtonNo | vxm::prompt::kButtonCancel);

  // Once the job is done, the conversion goes with its file.
  Helper().SetTranscodingStatus(jobId, TRANSCODING_DONE);
  ASSERT_EQ(page.Model()->rowCount(), 1);
  // Selected anew, since the test does not count on the selection outliving the delete and the
  // status change.
  page.Report()->selectionModel()->select(page.Model()->index(0, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // With the job done and its file present, Save As becomes available.
  EXPECT_TRUE(page.SaveAsButton()->isEnabled());
  const QString copy = QString::fromStdString(Root() + "saved.ts");
  QString proposed;
  // Takes the place of the save dialog: it notes the proposed name, the film's title without an
  // extension, and returns the target.
  page.ChooseSaveName = [&](const QString& name) {
    proposed = name;
    return copy;
  };
  page.OnSaveAs();
  EXPECT_EQ(proposed, "Film");
  QFile saved(copy);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), "converted");
  Prompt.Answers = {vxm::prompt::kIdNo};
  page.OnDelete();
  // Answering No keeps the forced row.
  EXPECT_EQ(Number(Main(), forcedRows), 1);
  page.Report()->selectionModel()->select(page.Model()->index(0, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
  Prompt.Answers = {vxm::prompt::kIdYes};
  page.OnDelete();
  // This time the forced row, the output file and the entry on the page go together.
  EXPECT_EQ(Number(Main(), forcedRows), 0);
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_EQ(page.Model()->rowCount(), 0);

  // "Do not burn" is the sheet's change, stored by OK.
  page.NoBurn()->setChecked(true);
  // Unlike the deletes above, which took effect at once, the tick waits for OK and is then stored
  // as subtitle ID -1.
  EXPECT_TRUE(dialog->Sheet()->IsModified());
  dialog->accept();
  EXPECT_EQ(Main().GetFileSubtitleID(Library.Video, 0), -1);
}

// TheMovieDB on 127.0.0.1: one film found, its details in English only.
class COnlineFilmService {
public:
  COnlineFilmService()
      : m_server([this](const std::string& target, const std::string&) { return Serve(target); }) {}
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(m_server.Port()); }
  // Request targets in order of arrival, query included.
  std::vector<std::string> Targets;

private:
  // The query is cut off to compare the path; without a '?' the whole target is used. Details are
  // answered for English alone, so a request for "de" ends in the 404.
  std::string Serve(const std::string& target) {
    Targets.push_back(target);
    const std::string path = target.substr(0, target.find('?'));
    if (path == "/3/search/movie") return Answer(R"({"page": 1, "total_results": 1, "results": [{"id": 77}]})");
    if (path == "/3/movie/77" && target.find("language=en") != std::string::npos)
      return Answer(R"({"title": "The Long Film", "release_date": "1999-07-31", "vote_average": 6.4,
        "overview": "In English.", "genres": [{"name": "drama"}, {"name": "Thriller"}],
        "casts": {"cast": [{"name": "New Star"}], "crew": []}, "production_companies": [{"name": "Big Studio"}]})");
    return vxmtest::CLoopbackHttpServer::Answer(404, "none");
  }
  static std::string Answer(const std::string& body) { return vxmtest::CLoopbackHttpServer::Answer(200, body); }
  // Declared after Targets, so it is built later and destroyed earlier: the list that Serve writes
  // to exists for as long as the server may call it.
  vxmtest::CLoopbackHttpServer m_server;
};

class FilePropertiesOnlineTest : public FilePropertiesTest {
protected:
  void SetUp() override {
    FilePropertiesTest::SetUp();
    CDBConfig& config = *CDBConfig::GetDB(false, true);
    // Sends the search to the loopback server, so the test needs no network.
    ASSERT_TRUE(config.SetOnlineSetting(COnlineSettings::kTheMovieDBAddress, Service.Base()));
    ASSERT_TRUE(config.SetOnlineSetting(COnlineSettings::kTheMovieDBKey, "0123456789abcdef0123456789abcdef"));
    // The order counts: German is asked first, English when German has no answer.
    ASSERT_TRUE(config.SetTheMovieDBLanguage("de,en"));
    // 2 selects TheMovieDB, as the check of the page's current source in Searched() confirms.
    ASSERT_TRUE(config.SetDefaultOnlineVideoEngine(2));
  }
  // The film's dialog with the online page searched.
  std::unique_ptr<CDlgFile> Searched() {
    auto dialog = Open(Library.Video);
    EXPECT_TRUE(dialog->Sheet()->ActivatePage(EPage::kOnline));
    // The online page exists only after it has been activated, so this must follow ActivatePage.
    CDlgFilePPOnlineMetadata& page = *dialog->Sheet()->Online();
    EXPECT_EQ(page.Sources()->currentData().toInt(), CDlgFilePPOnlineMetadata::kTheMovieDB);
    // The search is over when OnSearch returns, so callers may read the results at once.
    page.OnSearch();
    return dialog;
  }
  // Reads the values as the General page holds them, with edits that are not stored yet.
  QStringList General(CDlgFile& dialog, int kind) {
    QStringList values;
    for (const auto& value : dialog.Sheet()->General()->List(kind)) values << QString::fromStdString(value->Data);
    return values;
  }
  COnlineFilmService Service;
};

TEST_F(FilePropertiesOnlineTest, TheSecondLanguageGivesTheResultTheFirstLacks) {
  auto dialog = Searched();
  CDlgFilePPOnlineMetadata& page = *dialog->Sheet()->Online();
  EXPECT_TRUE(Prompt.Requests.empty());
  EXPECT_EQ(page.ResultTitle()->text(), "The Long Film");
  EXPECT_EQ(page.Status()->text().contains(QStringLiteral("Viewing movie 1 out of 1")), true);
  std::vector<std::string> details;
  // Picks the detail requests out of the log and cuts each at its language, skipping the search
  // request.
  for (const auto& target : Service.Targets)
    if (target.rfind("/3/movie/77", 0) == 0) details.push_back(target.substr(target.find("language=")));
  ASSERT_EQ(details.size(), 2u);
  EXPECT_EQ(details[0].substr(0, 11), "language=de");
  EXPECT_EQ(details[1].substr(0, 11), "language=en");
  // False applies the result to the item without storing it; the merge and replace test passes
  // true to store it as well.
  page.OnApplyAll(false);
  CDBItemFile* film = CFilePropertiesLibrary::Row(*View, Library.Video);
  EXPECT_EQ(film->Title, "The Long Film");
  // Year and month are taken from the release date "1999-07-31".
  EXPECT_EQ(film->Year, 1999);
  EXPECT_EQ(film->Month, 7);
  EXPECT_EQ(film->Description, "In English.");
  // Shown as changes on the General page; nothing stored yet.
  EXPECT_TRUE(dialog->Sheet()->IsModified());
  EXPECT_EQ(Title(Library.Video), "Film");
  EXPECT_EQ(page.Sources()->currentData().toInt(), CDlgFilePPOnlineMetadata::kTheMovieDB);
}

TEST_F(FilePropertiesOnlineTest, MergeAddsWhatIsMissingAndReplaceDropsTheOldValues) {
  {
    auto dialog = Searched();
    CDlgFilePPOnlineMetadata& page = *dialog->Sheet()->Online();
    page.Merge()->setChecked(true);
    page.Check(CDlgFilePPOnlineMetadata::kMetadata)->setChecked(true);
    page.OnApplyClick();
    // "drama" is the file's "Drama" already.
    EXPECT_EQ(General(*dialog, kMetadataGenre), QStringList({"Drama", "Thriller"}));
    // Merging keeps the old values in front and appends the new ones.
    EXPECT_EQ(General(*dialog, kMetadataArtist), QStringList({"Old Star", "New Star"}));
    // Cancel drops the merged values, and the scope ends this dialog before the next one opens on
    // the same item.
    dialog->reject();
  }
  EXPECT_EQ(Links(Library.Video, kMetadataArtist), 1);
  auto dialog = Searched();
  CDlgFilePPOnlineMetadata& page = *dialog->Sheet()->Online();
  // Replace is the choice a newly made page starts with, so it is not set here.
  ASSERT_TRUE(page.Replace()->isChecked());
  page.OnApplyAll(true);
  // "Old Star" is gone because replacing discards the values the file had of that kind.
  EXPECT_EQ(General(*dialog, kMetadataArtist), QStringList({"New Star"}));
  std::unique_ptr<CDBItemFile> stored;
  // No accept() has run, so finding the values in the library shows that OnApplyAll(true) stored
  // them itself.
  ASSERT_TRUE(Main().GetItemFile(Library.Video, stored) && stored);
  ASSERT_EQ(stored->Artists.size(), 1u);
  EXPECT_EQ(stored->Artists[0]->Data, "New Star");
  EXPECT_EQ(stored->Title, "The Long Film");
  ASSERT_EQ(stored->Studios.size(), 1u);
  EXPECT_EQ(stored->Studios[0]->Data, "Big Studio");
}

TEST_F(FilePropertiesTest, WithoutAKeyTheSearchSendsNothing) {
  // Selects TheMovieDB as the source but sets no key, unlike the online fixture.
  ASSERT_TRUE(CDBConfig::GetDB(false, true)->SetDefaultOnlineVideoEngine(2));
  auto dialog = Open(Library.Video);
  ASSERT_TRUE(dialog->Sheet()->ActivatePage(EPage::kOnline));
  dialog->Sheet()->Online()->OnSearch();
  // The prompt says which setting is missing, not that the site is busy.
  ASSERT_EQ(Prompt.Requests.size(), 1u);
  EXPECT_EQ(Prompt.Requests[0].mainInstruction, "The selected online source is not set up yet!");
  EXPECT_TRUE(Prompt.Requests[0].content.contains("TheMovieDB key"));
}

}  // namespace
