// How the running manager looks and what it tells: an unranked file's stars
// on a dark theme read as no ranking; without online keys, the status page
// stops telling of online lookups soon after the files were processed; the
// options' Advanced fields keep their height and File Locations shows whole
// paths; File > Add on an album folder says why its entries are disabled.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTreeWidget>

#include "core/db/DBHelper.h"
#include "manager/RunningManagerEnv.h"
#include "manager/dialogs/DlgDiskFolder.h"
#include "manager/dialogs/DlgFile.h"
#include "manager/dialogs/DlgFilePPGeneral.h"
#include "manager/dialogs/DlgFilePS.h"
#include "manager/dialogs/PSOptions.h"
#include "manager/shell/BitmapSlider.h"
#include "manager/shell/CommandIds.h"
#include "manager/shell/CommandRegistry.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Profile.h"
#include "manager/shell/SettingsKeys.h"
#include "manager/views/VexmiraMediaStatusView.h"

namespace {

using namespace vxm::cmd;

constexpr int kDarkBlueTheme = 5;

// Each test readies settings, folders and files first, calls Start(), and then works the real
// widgets by clicks, keys and menu commands. A handler for a modal dialog is set before the action
// that opens the dialog.
class CManagerLooksTest : public CRunningManagerEnv {
protected:
  CVexmiraMediaStatusView* Status() { return qobject_cast<CVexmiraMediaStatusView*>(App().StatusView.data()); }
  // A click on the options navigator's entry of `page`; the page, shown.
  static QWidget* ClickPage(CPSOptions& sheet, uint32_t page) {
    auto* navigator = sheet.findChild<QTreeWidget*>(QStringLiteral("sheetNavigator"));
    // The recursive match also finds entries nested below the top level. Without a navigator the
    // list is empty, so the caller gets null just as for an unknown page.
    const QList<QTreeWidgetItem*> items =
        navigator ? navigator->findItems(CPSOptions::PageCaptionOf(page), Qt::MatchExactly | Qt::MatchRecursive)
                  : QList<QTreeWidgetItem*>();
    if (items.isEmpty()) return nullptr;
    // visualItemRect() gives viewport coordinates, so the click goes to the viewport and not to
    // the tree widget itself.
    QTest::mouseClick(navigator->viewport(), Qt::LeftButton, {}, navigator->visualItemRect(items.front()).center());
    QApplication::processEvents();
    for (int i = 0; i < sheet.PageCount(); ++i)
      if (sheet.PageCaption(i) == CPSOptions::PageCaptionOf(page)) return sheet.Page(i);
    return nullptr;
  }
  // The entry of `id` in `menu` or its submenus, each shown on the way (its rules run); `in` its menu.
  static QAction* Shown(QMenu* menu, int id, QMenu*& in) {
    // Emitting the signal runs the menu's own rules without popping it up. It comes before the
    // actions are read, so that the caller sees the state a user would see.
    Q_EMIT menu->aboutToShow();
    for (QAction* action : menu->actions()) {
      bool isCommand = false;
      // toInt() gives 0 for an action without the property, so isCommand keeps such an action from
      // matching an id of 0.
      if (action->property(CCommandRegistry::kIdProperty).toInt(&isCommand) == id && isCommand) {
        in = menu;
        return action;
      }
      // Depth first: `in` is set only where the entry is found and stays unchanged on the way
      // back, so it names the innermost menu and not the one the search began with.
      if (QAction* found = action->menu() ? Shown(action->menu(), id, in) : nullptr) return found;
    }
    return nullptr;
  }
  // Looks through the bodies of rows 0 to 3. Without a status view the answer is false.
  bool StatusTells(const QString& text) {
    CVexmiraMediaStatusView* status = Status();
    for (int row = 0; status && row < 4; ++row)
      if (status->Body(row).contains(text)) return true;
    return false;
  }
};

// Lightness of a colour, 0..255.
int Lightness(const QColor& colour) { return colour.toHsl().lightness(); }

TEST_F(CManagerLooksTest, AnUnrankedFilesStarsReadAsNoRankingOnADarkTheme) {
  CProfile::WriteInt(QString::fromLatin1(vxm::settings::kSection),
                     QString::fromLatin1(vxm::settings::kColorTheme.key), kDarkBlueTheme);
  const int64_t films = Folder(30, 1, "Films");
  File("Unranked Film", films, 11, Root() + "film.mkv");
  Start();
  ClickFolder(films);
  ClickRow(0);
  QImage stars;
  QColor background;
  OnNextDialog<CDlgFile>([&](CDlgFile& dialog) {
    CBitmapSlider* ranking = dialog.Sheet()->General()->Ranking();
    // The picture and the colour are copied out here because the dialog is closed before they are
    // checked.
    stars = ranking->grab().toImage();
    background = ranking->palette().color(QPalette::Window);
    dialog.reject();
  });
  PressKey(List().Report(), Qt::Key_F3);
  // A null image means that the dialog handler never ran.
  ASSERT_FALSE(stars.isNull());
  ASSERT_LT(Lightness(background), 100) << "the theme is not dark";
  for (int star = 0; star < 10; ++star) {
    // Stars are sampled 14 pixels apart, 7 pixels into each: star 0 at x = 26, star 9 at x = 152,
    // all at y = 7.
    const QColor centre = stars.pixelColor(19 + 14 * star + 7, 7);
    // With a background lightness of 30, a centre of 69 passes and one of 70 fails; a centre
    // darker than the background always passes.
    EXPECT_LT(Lightness(centre) - Lightness(background), 40) << "star " << star << " reads as ranked";
  }
}

TEST_F(CManagerLooksTest, WithoutOnlineKeysTheStatusStopsTellingOfLookupsSoonAfterProcessing) {
  if (!vxmtest::HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  const std::string songs = Root() + "songs/";
  ASSERT_EQ(mkdir(songs.c_str(), 0700), 0);
  constexpr int kSongs = 8;
  for (int i = 0; i < kSongs; ++i) ASSERT_FALSE(vxmtest::MakeWav(songs, 1, "song" + std::to_string(i) + ".wav").empty());
  const int64_t box = Folder(30, 1, "Box");
  Start();
  ClickFolder(box);
  ChooseDirectoryNext(songs);
  OnNextDialog<CDlgDiskFolder>([](CDlgDiskFolder& dialog) { ClickOk(dialog); });
  ASSERT_TRUE(ChooseFromMenuBar(kAddDiskFolder));
  CDBHelper& helper = *CDBHelper::GetDB(false);
  // The row count matters as much as the queue: before the import has begun the queue may be empty
  // too, and only eight rows show that all songs came in.
  ASSERT_TRUE(WaitUntil(
      [&] { return Number("SELECT COUNT(*) FROM Files") == kSongs && helper.GetItemsToProcessCount() == 0; }, 60000));
  QElapsedTimer processed;
  processed.start();
  const QString lookups = QStringLiteral("Loading online metadata and thumbnails");
  // This wait is longer than the limit of 5 seconds checked below, so a slow run still gets its
  // time measured and printed before it fails.
  ASSERT_TRUE(WaitUntil([&] { return !StatusTells(lookups) && helper.GetOnlineQueueCount() == 0; }, 30000));
  std::printf("the status told of lookups for %lld ms after the files were processed\n",
              static_cast<long long>(processed.elapsed()));
  EXPECT_LT(processed.elapsed(), 5000);
}

TEST_F(CManagerLooksTest, OptionsFieldsKeepTheirHeightAndFileLocationsShowsWholePaths) {
  Start();
  // Set by the handler, so the test cannot pass when the sheet never opened and no check ran.
  bool shown = false;
  OnNextDialog<CPSOptions>([&](CPSOptions& sheet) {
    shown = true;
    QWidget* advanced = ClickPage(sheet, CPSOptions::kAdvanced);
    ASSERT_NE(advanced, nullptr);
    const QList<QLineEdit*> fields = advanced->findChildren<QLineEdit*>();
    // Keeps the loop below from passing on a page with few or no fields.
    ASSERT_GE(fields.size(), 10);
    for (QLineEdit* field : fields)
      EXPECT_GE(field->height(), field->sizeHint().height()) << field->objectName().toStdString();
    QWidget* locations = ClickPage(sheet, CPSOptions::kFileLocations);
    ASSERT_NE(locations, nullptr);
    for (QLineEdit* path : locations->findChildren<QLineEdit*>()) {
      // The width left for text after the frame on both sides and 4 pixels more: a field 300 wide
      // with a frame of 2 has room for 292.
      const int room = path->width() - 2 * path->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) - 4;
      EXPECT_LE(path->fontMetrics().horizontalAdvance(path->text()), room) << path->text().toStdString();
    }
    sheet.reject();
  });
  ASSERT_TRUE(ChooseFromMenuBar(vxm::cmd::kOptions));
  EXPECT_TRUE(shown);
}

TEST_F(CManagerLooksTest, FileAddOnAnAlbumFolderSaysWhyItsEntriesAreDisabled) {
  const int64_t music = Db().GetFolderIDBySubtype(3);
  const int64_t albums = Folder(31, music, "Albums", 7);
  const int64_t album = Folder(31, albums, "Blue Album", 8);
  const int64_t box = Folder(30, music, "Box");
  Start();
  const int kAdds[] = {kAddDiskFolder, kAddPlaylist, kAddDynamicPlaylist, kAddExternalPlaylist,
                       kAddFile,       kAddOnlineUrl, kAddPredefinedPlaylist};
  const QString why = CMsg(45913);
  const struct {
    int64_t folder;
    bool enabled;
  } kCases[] = {{album, false}, {box, true}, {album, false}};
  // The album comes up again after the box, which shows that the reason and the disabled state
  // return once an enabled folder has cleared them.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.folder);
    ClickFolder(c.folder);
    for (const int id : kAdds) {
      SCOPED_TRACE(id);
      QMenu* menu = nullptr;
      QAction* entry = nullptr;
      // The first top-level menu that holds the entry wins. If none does, the assertion below
      // stops the test before the null menu is used.
      for (QAction* top : Window().menuBar()->actions())
        if (!entry && top->menu()) entry = Shown(top->menu(), id, menu);
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(entry->isEnabled(), c.enabled);
      // Comparing the two truths checks both ways: a disabled entry must carry the reason, and an
      // enabled one must not.
      EXPECT_EQ(entry->toolTip() == why, !c.enabled) << entry->toolTip().toStdString();
      EXPECT_EQ(entry->statusTip() == why, !c.enabled) << entry->statusTip().toStdString();
      // A QMenu does not show its actions' tool tips by default, so the text alone would stay
      // unseen.
      EXPECT_EQ(menu->toolTipsVisible(), !c.enabled);
    }
  }
}

}  // namespace
