// Every command of the running manager's command table and every entry of
// its context menus, given as a user gives it on a small library with a
// selection it suits: it is disabled, or it opens a dialog, a prompt or a
// menu, opens a page, changes the window or starts work that changes the
// library, the settings or the server's state. No enabled command does
// nothing. Dialogs are closed (Cancel) as they show.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDockWidget>
#include <QMenu>
#include <QProgressDialog>
#include <QToolBar>
#include <QUrl>

#include <map>
#include <set>

#include "core/db/DBConfig.h"
#include "core/db/DBDevice.h"
#include "core/db/DBHelper.h"
#include "manager/RunningManagerEnv.h"
#include "manager/shell/CommandIds.h"
#include "manager/shell/MenuTable.h"
#include "manager/shell/Profile.h"
#include "manager/views/FileRecord.h"
#include "manager/views/FolderRecord.h"
#include "manager/views/VexmiraMediaDevicesView.h"

namespace {

using namespace vxm::cmd;

// The selections the commands are given.
enum class EContext {
  kWindow,         // nothing in particular
  kMinimized,      // the window minimised
  kTreeRoot,       // the tree focused on the root
  kTreePlaylist,   // the tree focused on a playlist with files and a subfolder
  kTreeDisk,       // ... on a disk folder
  kTreeDynamic,    // ... on a dynamic file list
  kTreeExternal,   // ... on an external playlist
  kTreeHistory,    // ... on the playlist after the disk folder (Back has somewhere to go)
  kListMusic,      // the list focused, the playlist's song selected
  kListVideo,      // ... its film selected
  kListFolder,     // ... its subfolder's row selected
  kDevicesRow,     // the Devices pane in front, a device selected
};

// Whether the rules enable the command for its selection; the renderer
// commands follow the renderers the control point finds on the test network,
// which other tests' renderers share.
enum class EEnabled { kNo, kYes, kByNetwork };

struct SCase {
  int id;
  EContext context;
  EEnabled enabled;
};

// Counts what may show when a command runs, and closes it again.
class CShownWindows : public QObject {
public:
  int shown = 0;
  int menus = 0;  // popup menus among them
  std::vector<std::string> names;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !widget->isWindow() || widget->inherits("CMainFrame") || widget->inherits("QToolTip") ||
        widget->objectName() == QLatin1String("qtooltip_label"))
      return false;
    ++shown;
    if (qobject_cast<QMenu*>(widget)) ++menus;
    names.push_back(widget->metaObject()->className());
    QPointer<QWidget> guard(widget);
    QTimer::singleShot(0, [guard] {
      if (!guard) return;
      if (auto* dialog = qobject_cast<QDialog*>(guard.data())) {
        if (!qobject_cast<QProgressDialog*>(dialog)) dialog->reject();
      } else {
        guard->close();
      }
    });
    return false;
  }
};

// The desktop's openers, recorded instead of run.
class COpenedUrls : public QObject {
  Q_OBJECT
public:
  int opened = 0;
public Q_SLOTS:
  void Open(const QUrl&) { ++opened; }
};

class CCommandCoverageTest : public CRunningManagerEnv {
protected:
  void SetUp() override {
    CRunningManagerEnv::SetUp();
    m_playlist = Folder(30, 1, "Mix");
    m_sub = Folder(30, m_playlist, "Sub");
    m_song = File("Song", m_playlist, 10, Root() + "song.mp3");
    m_film = File("Film", m_playlist, 11, Root() + "film.mkv");
    File("Photo", m_playlist, 12, Root() + "photo.jpg");
    m_disk = Folder(32, 1, "Disk", 4, Root());
    File("OnDisk", m_disk, 10, Root() + "ondisk.mp3");
    m_dynamic = Folder(31, 1, "Dynamic", 6);
    m_external = Folder(33, 1, "External", 15, Root() + "list.m3u");
    CDBDevice device;
    device.IPAddress = "10.254.1.102";
    device.DeviceFriendlyName = "Den TV";
    device.DeviceDefinition = "0";
    CDBConfig::GetDB(false, false)->AddDevice(device);
    // An installed program has its help pages and its server program beside it.
    const std::string bin = Root() + "bin/";
    QDir().mkpath(QString::fromStdString(bin + "help"));
    for (int page = 0; page < 100; ++page) vxmtest::WriteFile(bin + "help/" + std::to_string(page) + ".html", "<p>");
    m_words = Root() + "server-words";
    vxmtest::WriteFile(bin + "VexmiraMediaServer", "#!/bin/sh\necho \"$1\" >> '" + m_words + "'\n");
    chmod((bin + "VexmiraMediaServer").c_str(), 0700);
    for (const char* scheme : {"file", "http", "https"}) QDesktopServices::setUrlHandler(QLatin1String(scheme), &m_urls, "Open");
  }
  void TearDown() override {
    for (const char* scheme : {"file", "http", "https"}) QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    QCoreApplication::instance()->removeEventFilter(&m_shown);
    CRunningManagerEnv::TearDown();
  }

  void StartWatched() {
    Start();
    QCoreApplication::instance()->installEventFilter(&m_shown);
    QObject::connect(&List(), &CVexmiraMediaView::Populated, &List(), [this](int) { ++m_populated; });
    // The Devices pane fills itself again (its Refresh asks the network too).
    auto* devices = qobject_cast<CVexmiraMediaDevicesView*>(App().DevicesView.data());
    if (devices)
      QObject::connect(devices, &CVexmiraMediaDevicesView::Populated, devices, [this](int) { ++m_populated; });
  }

  // What the user can see or what the command left behind, as one text.
  std::string Snapshot() {
    const int shown = m_countMenus ? m_shown.shown : m_shown.shown - m_shown.menus;
    std::string s = std::to_string(Prompt.Requests.size()) + "|" + std::to_string(shown) + "|" +
                    std::to_string(m_populated) + "|" + std::to_string(m_urls.opened) + "|";
    for (CDBConnection* db : std::initializer_list<CDBConnection*>{CDB::GetDB(false), CDBHelper::GetDB(false),
                                                                     CDBConfig::GetDB(false, false)}) {
      s += std::to_string(Number("PRAGMA data_version", db)) + "," +
           std::to_string(sqlite3_total_changes(db->Handle())) + "|";
    }
    CMainFrame& frame = Window();
    for (int pane : {CMainFrame::kPaneMyFolders, CMainFrame::kPaneStatus, CMainFrame::kPaneDevices,
                     CMainFrame::kPaneRemotePlayer})
      s += std::to_string(!frame.Pane(pane)->isHidden()) + std::to_string(frame.IsPaneInFront(pane));
    s += frame.isMinimized() ? "m" : "n";
    for (QAction* action : frame.Commands().Actions()) s += action->isChecked() ? '1' : '0';
    s += "|" + std::to_string(Tree().SelectedFolderId()) + "," + std::to_string(Tree().History().size()) + "|" +
         std::to_string(List().ShowDescriptions()) + "," + std::to_string(List().Report()->selectionModel()->selectedRows().size());
    s += "|" + vxmtest::ReadFile(m_words) + vxmtest::ReadFile(Root() + "config/VexmiraMedia/VexmiraMedia.ini");
    return s;
  }

  void Select(EContext context) {
    Activate();
    if (Window().isMinimized()) Window().showNormal();
    switch (context) {
      case EContext::kWindow: break;
      case EContext::kMinimized: Window().showMinimized(); break;
      case EContext::kTreeRoot: ClickFolder(1); break;
      case EContext::kTreePlaylist: ClickFolder(m_playlist); break;
      case EContext::kTreeDisk: ClickFolder(m_disk); break;
      case EContext::kTreeDynamic: ClickFolder(m_dynamic); break;
      case EContext::kTreeExternal: ClickFolder(m_external); break;
      case EContext::kTreeHistory:
        ClickFolder(m_disk);
        ClickFolder(m_playlist);
        break;
      case EContext::kListMusic: SelectRow([this] { return List().FindFileRow(m_song); }); break;
      case EContext::kListVideo: SelectRow([this] { return List().FindFileRow(m_film); }); break;
      case EContext::kListFolder: SelectRow([this] { return List().FindFolderRow(m_sub); }); break;
      case EContext::kDevicesRow: {
        Window().Pane(CMainFrame::kPaneDevices)->raise();
        auto* devices = qobject_cast<CVexmiraMediaDevicesView*>(App().DevicesView.data());
        ASSERT_TRUE(devices && WaitUntil([devices] { return devices->RowCount() > 0; }));
        devices->SelectRow(0);
        devices->Report()->setFocus();
        break;
      }
    }
    QApplication::processEvents();
  }
  // The playlist shown, then the row `find` names clicked.
  void SelectRow(const std::function<int()>& find) {
    if (Tree().SelectedFolderId() != m_playlist) ClickFolder(m_playlist);
    ASSERT_TRUE(WaitUntil([&] { return !List().IsBusy() && find() >= 0; }));
    ClickRow(find());
  }

  // `run` gives the command; true when something came of it within a few
  // seconds (the wait ends early once `*refused` is set).
  bool Effect(const std::function<void()>& run, const bool* refused = nullptr) {
    const std::string before = Snapshot();
    run();
    const bool changed = WaitUntil(
        [&] { return (refused && *refused) || (Snapshot() != before && !List().IsBusy() && !Tree().IsBusy()); }, 4000);
    return changed;
  }

  // Runs command `id` in `context` from where a user gives it: its menu bar
  // entry, else its toolbar button, else its shared action (a key).
  void Check(const SCase& c) {
    SCOPED_TRACE(testing::Message() << "command " << c.id);
    Select(c.context);
    Window().UpdateCommandUi();
    QAction* action = Window().Commands().Action(c.id);
    ASSERT_NE(action, nullptr);
    QWidget* button = Window().MainToolBar()->widgetForAction(action);
    const bool enabled = Window().Commands().State(c.id).enabled;
    // A renderer of another test may enable these; what they do then is the
    // renderer's (the remote player's own tests play on a real one).
    if (c.enabled == EEnabled::kByNetwork) return;
    EXPECT_EQ(enabled, c.enabled == EEnabled::kYes);
    if (!enabled) return;
    const bool dropDown = c.id == kAddDropDown || c.id == kPlayToDeviceDropDown;
    const bool acted = Effect([&] {
      if (dropDown && button) QTest::mouseClick(button, Qt::LeftButton);  // its menu drops down
      else if (!ChooseFromMenuBar(c.id)) action->trigger();
    });
    EXPECT_TRUE(acted) << "the enabled command did nothing";
    Prompt.Answers.clear();
  }

  // Every entry of the context menu `open` shows, each chosen in turn.
  void CheckMenu(const char* name, EContext context, const std::function<void()>& open) {
    SCOPED_TRACE(name);
    Select(context);
    std::vector<int> ids;
    QTimer::singleShot(0, [&] {
      if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        Collect(menu, ids);
        menu->close();
      }
    });
    open();
    ASSERT_FALSE(ids.empty());
    // The context menu showing is no effect of its entry.
    m_countMenus = false;
    for (const int id : ids) {
      SCOPED_TRACE(testing::Message() << "entry " << id);
      if (id == kAppExit || id == kFileExit) continue;
      Select(context);
      bool chosen = false, disabled = false;
      const bool acted = Effect(
          [&] {
            OnNextPopup(id, &chosen, &disabled);
            open();
          },
          &disabled);
      if (disabled) continue;
      // The renderer list follows the network: a renderer (found by another
      // test's renderer on the shared addresses) may replace its entries.
      if (!chosen && id >= kNoRenderer && id <= kRendererRangeEnd) continue;
      EXPECT_TRUE(chosen);
      EXPECT_TRUE(acted) << "the enabled entry did nothing";
    }
    m_countMenus = true;
  }
  static void Collect(QMenu* menu, std::vector<int>& ids) {
    Q_EMIT menu->aboutToShow();
    for (QAction* action : menu->actions()) {
      bool isCommand = false;
      const int id = action->property(CCommandRegistry::kIdProperty).toInt(&isCommand);
      if (isCommand && !action->menu()) ids.push_back(id);
      if (action->menu()) Collect(action->menu(), ids);
    }
  }

  int64_t m_playlist = 0, m_sub = 0, m_song = 0, m_film = 0, m_disk = 0, m_dynamic = 0, m_external = 0;
  std::string m_words;
  CShownWindows m_shown;
  COpenedUrls m_urls;
  int m_populated = 0;
  bool m_countMenus = true;
};

using C = EContext;
constexpr EEnabled Y = EEnabled::kYes;
constexpr EEnabled F = EEnabled::kNo;
constexpr EEnabled N = EEnabled::kByNetwork;

// Each command with the selection it suits.
const SCase kCases[] = {
    {kFirstRenderer, C::kListMusic, N},  // without that renderer: says it went
    {kPlayToDeviceDropDown, C::kListMusic, Y},
    {kFirstLanguage, C::kWindow, Y},
    {kAddDiskFolder, C::kTreePlaylist, Y},
    {kAddFile, C::kTreePlaylist, Y},
    {kRefresh, C::kTreePlaylist, Y},
    {kShowDescriptions, C::kListMusic, Y},
    {kToggleLogging, C::kWindow, Y},
    {kDelete, C::kTreePlaylist, Y},
    {kDelete, C::kListMusic, Y},
    {kAddPlaylist, C::kTreePlaylist, Y},
    {kFileInformation, C::kListMusic, Y},
    {kStartServer, C::kWindow, Y},
    {kStopServer, C::kWindow, F},
    {kUpdateFolder, C::kTreeDisk, Y},
    {kOptions, C::kWindow, Y},
    {kMaintenance, C::kWindow, Y},
    {kRestore, C::kMinimized, Y},
    {kCheckForUpdates, C::kWindow, F},
    {kAddDynamicPlaylist, C::kTreePlaylist, Y},
    {kHelp, C::kWindow, Y},
    {kOnlineForum, C::kWindow, F},
    {kOnlineSupport, C::kWindow, F},
    {kWebSite, C::kWindow, F},
    {kSocialPage, C::kWindow, F},
    {kProperties, C::kTreePlaylist, Y},
    {kProperties, C::kListMusic, Y},
    {kPlayLocally, C::kListMusic, Y},
    {kAddDropDown, C::kTreePlaylist, Y},
    {kServerPending, C::kWindow, Y},
    {kEditMetadata, C::kWindow, Y},
    {kTranscode, C::kTreePlaylist, Y},
    {kTranscode, C::kListMusic, Y},
    {kDeviceEdit, C::kDevicesRow, Y},
    {kDeviceDelete, C::kDevicesRow, Y},
    {kDeviceRefresh, C::kDevicesRow, Y},
    {kDeviceDeleteAll, C::kDevicesRow, Y},
    {kFirstRanking, C::kListMusic, Y},
    {kLastRanking, C::kListMusic, Y},
    {kResetPlayCount, C::kListMusic, Y},
    {kClearTranscodingQueue, C::kListMusic, Y},
    {kAddExternalPlaylist, C::kTreePlaylist, Y},
    {kAddOnlineUrl, C::kTreePlaylist, Y},
    {kAddCapturedStream, C::kTreePlaylist, F},
    {kPlayerStop, C::kWindow, N},
    {kPlayerPause, C::kWindow, N},
    {kPlayerResume, C::kWindow, N},
    {kAddToDeviceQueue, C::kListMusic, N},
    {kShuffleFolder, C::kTreePlaylist, Y},
    {kReloadMetadata, C::kListMusic, Y},
    {kReloadSubtitles, C::kListVideo, Y},
    {kResetAllPlayCounts, C::kWindow, Y},
    {kDisableBurnedInSubtitles, C::kListVideo, Y},
    {kEnableBurnedInSubtitles, C::kListVideo, Y},
    {kDeviceDeleteTranscoded, C::kDevicesRow, Y},
    {kReloadOnlineThumbnail, C::kListMusic, Y},
    {kPlayerMute, C::kWindow, N},
    {kPlayerUnmute, C::kWindow, N},
    {kPlaylistRemove, C::kWindow, N},
    {kPlaylistClear, C::kWindow, N},
    {kPlaylistMoveUp, C::kWindow, N},
    {kPlaylistMoveDown, C::kWindow, N},
    {kPlaylistShuffle, C::kWindow, N},
    {kPlayerPlay, C::kWindow, N},
    {kPlayerNext, C::kWindow, N},
    {kPlayerPrevious, C::kWindow, N},
    {kPlayerStopAll, C::kWindow, N},
    {kOpenContainingFolder, C::kListMusic, Y},
    {kVideoTutorials, C::kWindow, F},
    {kPlayerRefresh, C::kWindow, Y},
    {kRemoveOrphans, C::kWindow, Y},
    {kLoopPlayback, C::kWindow, Y},
    {kReloadOnlineMetadata, C::kListVideo, Y},
    {kBack, C::kTreeHistory, Y},
    {kUp, C::kTreePlaylist, Y},
    {kMoveToDiskFolder, C::kListMusic, Y},
    {kReloadThumbnail, C::kListMusic, Y},
    {kCopyToDiskFolder, C::kListMusic, Y},
    {kUpdateAllDiskFolders, C::kWindow, Y},
    {kPrepareFiles, C::kWindow, Y},
    {kAddPredefinedPlaylist, C::kTreePlaylist, Y},
    {kNoParentalRating, C::kListFolder, Y},
    {kLastParentalRating, C::kListMusic, Y},
    {kRenameOnDisk, C::kListMusic, Y},
    {kAbout, C::kWindow, Y},
    // The panes: each toggled away and back.
    {kPaneMyFolders, C::kWindow, Y},
    {kPaneMyFolders, C::kWindow, Y},
    {kPaneStatus, C::kWindow, Y},
    {kPaneStatus, C::kWindow, Y},
    {kPaneDevices, C::kWindow, Y},
    {kPaneDevices, C::kWindow, Y},
    {kPaneRemotePlayer, C::kWindow, Y},
    {kPaneRemotePlayer, C::kWindow, Y},
    // Last: Exit (set to minimise on close) and the program's exit.
    {kFileExit, C::kWindow, Y},
    {kAppExit, C::kWindow, Y},
};

TEST_F(CCommandCoverageTest, EveryCommandOpensStartsOrIsDisabled) {
  // Every entry of the command table has its case.
  std::set<int> covered;
  for (const SCase& c : kCases) covered.insert(c.id);
  for (const CCommandSpec& spec : CCommandRegistry::Table())
    EXPECT_TRUE(covered.count(spec.firstId) || covered.count(spec.lastId)) << "no case for command " << spec.firstId;
  CProfile::WriteInt(QStringLiteral("Settings"), QStringLiteral("minimizeOnClose"), 1);
  StartWatched();
  for (const SCase& c : kCases) Check(c);
}

TEST_F(CCommandCoverageTest, EveryContextMenuEntryOpensStartsOrIsDisabled) {
  StartWatched();
  const auto treeMenu = [this] {
    const QPoint at = EntryPoint(Tree().SelectedFolderId());
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, Tree().viewport()->mapToGlobal(at));
    QApplication::sendEvent(Tree().viewport(), &event);
  };
  const auto listMenu = [this] {
    const QModelIndexList rows = List().Report()->selectionModel()->selectedRows();
    const QPoint at = RowPoint(rows.isEmpty() ? 0 : rows.front().row());
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, List().Report()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(List().Report()->viewport(), &event);
  };
  CheckMenu("playlist's tree menu", C::kTreePlaylist, treeMenu);
  CheckMenu("disk folder's tree menu", C::kTreeDisk, treeMenu);
  CheckMenu("dynamic folder's tree menu", C::kTreeDynamic, treeMenu);
  CheckMenu("external playlist's tree menu", C::kTreeExternal, treeMenu);
  CheckMenu("item list's menu on a song", C::kListMusic, listMenu);
  CheckMenu("item list's menu on a film", C::kListVideo, listMenu);
  CheckMenu("item list's menu on a folder row", C::kListFolder, listMenu);
  CheckMenu("devices menu", C::kDevicesRow, [this] {
    auto* devices = qobject_cast<CVexmiraMediaDevicesView*>(App().DevicesView.data());
    const QPoint at = devices->Report()->visualRect(devices->Report()->model()->index(0, 1)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, devices->Report()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(devices->Report()->viewport(), &event);
  });
}

}  // namespace

#include "CommandCoverageTest.moc"
