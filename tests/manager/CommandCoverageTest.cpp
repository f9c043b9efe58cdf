// Every command of the running manager's command table and every entry of
// its context menus, given as a user gives it on a small library with a
// selection it suits, each with its own effect named: the dialog or prompt
// it opens, the tables and settings it changes, the view it refills, the
// page it opens, the change of the window, the word the server program gets
// or the actions the renderer (the kit's fake one) receives. A case fails
// when its effect is missing or an effect of another kind shows. Dialogs
// are cancelled unless a case gives its OK path.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDockWidget>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressDialog>
#include <QSettings>
#include <QTableView>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>

#include <map>
#include <set>

#include "common/TimeUtils.h"
#include "core/db/DBConfig.h"
#include "core/db/DBDevice.h"
#include "core/db/DBHelper.h"
#include "core/db/DBTranscoding.h"
#include "core/db/DBItemToProcess.h"
#include "core/library/CriteriaCodes.h"
#include "core/library/DBMetadata.h"
#include "core/player/ThreadRemotePlayer.h"
#include "core/player/VXMMediaController.h"
#include "kit/LoopbackHttpServer.h"
#include "manager-ops/FakeMediaServer.h"
#include "manager-ops/FakeRenderer.h"
#include "manager/RunningManagerEnv.h"
#include "manager/dialogs/DeviceChoiceList.h"
#include "manager/dialogs/DlgAddFile.h"
#include "manager/dialogs/DlgDevice.h"
#include "manager/dialogs/DlgDevicePPGeneral.h"
#include "manager/dialogs/DlgDevicePS.h"
#include "manager/dialogs/DlgDiskFolder.h"
#include "manager/dialogs/DlgDynamicCriteriaEdit.h"
#include "manager/dialogs/DlgDynamicList.h"
#include "manager/dialogs/DlgExternalPlaylist.h"
#include "manager/dialogs/DlgFile.h"
#include "manager/dialogs/DlgFilePPGeneral.h"
#include "manager/dialogs/DlgFilePS.h"
#include "manager/dialogs/DlgOnlineURL.h"
#include "manager/dialogs/DlgPlaylist.h"
#include "manager/dialogs/DlgPredefinedPlaylist.h"
#include "manager/dialogs/DlgTranscodeFileAudioImage.h"
#include "manager/dialogs/DlgTranscodeFileVideo.h"
#include "manager/dialogs/DlgTranscodeFiles.h"
#include "manager/dialogs/DlgUpdateFolder.h"
#include "manager/dialogs/DynamicControls.h"
#include "manager/dialogs/PPOptionsDefaults.h"
#include "manager/dialogs/PSOptions.h"
#include "manager/player/VexmiraMediaPlayerDevicesView.h"
#include "manager/player/VexmiraMediaPlayerView.h"
#include "manager/shell/CommandIds.h"
#include "manager/shell/LibraryCommands.h"
#include "manager/shell/ControlDeviceMute.h"
#include "manager/shell/ControlDevicePause.h"
#include "manager/shell/ControlDevicePlay.h"
#include "manager/shell/MenuTable.h"
#include "manager/shell/MyBrowseEdit.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Profile.h"
#include "manager/shell/RegisteredMessages.h"
#include "manager/shell/StateButton.h"
#include "manager/views/FolderDialogs.h"
#include "manager/views/VexmiraMediaDevicesView.h"
#include "support/NetNs.h"

namespace {

using namespace vxm::cmd;
using namespace std::chrono_literals;
using Effects = std::set<std::string>;

constexpr int kServerPort = 54690;
constexpr int kFirstWatchMs = 6000;
constexpr int kRefusedMs = 3000;  // an answered dialog is closed by then  // the folder watcher's first pass is 5 s after its start

// The selections the commands are given.
enum class EContext {
  kWindow,           // nothing in particular
  kMinimized,        // the window minimised
  kTreeRoot,         // the tree focused on the root
  kTreePlaylist,     // the tree focused on a playlist with files and a subfolder
  kTreeDisk,         // ... on a disk folder
  kTreeDynamic,      // ... on a dynamic file list
  kTreeExternal,     // ... on an external playlist
  kTreeHistory,      // ... on the playlist after the disk folder (Back has somewhere to go)
  kListMusic,        // the list focused, the playlist's song selected
  kListVideo,        // ... its film selected
  kListFolder,       // ... its subfolder's row selected
  kListFolderAndFilm,  // ... its subfolder's row and the film's
  kDevicesRow,       // the Devices pane in front, a device selected
  kRendererStopped,  // the Remote Player pane open, the renderer selected, stopped, its queue filled
  kRendererPlaying,  // ... playing
  kRendererPaused,   // ... paused
  kRendererMuted,    // ... stopped and muted
  kPlaylistFirst,    // ... and the first entry of its queue selected
  kPlaylistSecond,   // ... the second
  kListPhoto,        // the renderer selected as above, then the playlist's photo in the list
};

bool NeedsRenderer(EContext context) { return context >= EContext::kRendererStopped; }

struct SCase {
  int id;
  EContext context;
  Effects effects;                     // empty: disabled; {"nothing"}: enabled, and nothing comes of it
  std::function<void()> answer = {};   // scripts the prompt's answers and the dialogs' OK before the command
  std::function<void()> verify = {};   // checks the values the command stored
  Effects mayAlso = {};                // effects that may come besides, or later
};

// The effects, as the observer names them.
std::string Shows(const char* dialog) { return std::string("dialog:") + dialog; }
std::string Asks(int text) { return "prompt:" + CMsg(text).Text().toStdString(); }
std::string Writes(const char* table) { return std::string("table:") + table; }
std::string Stores(const char* key, const char* value) { return std::string("setting:") + key + "=" + value; }
std::string Refills(const char* view) { return std::string("refill:") + view; }
std::string Sends(const char* action) { return std::string("renderer:") + action; }
std::string Checks(int id, bool on) { return "check:" + std::to_string(id) + "=" + (on ? "1" : "0"); }
std::string Pane(int pane, const char* state) { return "pane:" + std::to_string(pane) + "=" + state; }
const std::string kMenu = "menu";
const std::string kNothing = "nothing";

// Whether an effect comes of another one whatever the command.
bool Incidental(const std::string& effect) {
  // The play counts' totals, the online thread's status and the scan's marks
  // of unfinished work follow their tables; a resizable dialog keeps its placement.
  return effect == "table:main.Totals" || effect == "table:helper.OnlineQueueStatus" ||
         effect == "table:main.UnfinishedWork" ||
         effect == "table:main.RemotePlayerFiles" ||  // the players' playing marks
         (effect.rfind("setting:Dlg", 0) == 0 && effect.find("/Vexmira_WindowPlacement=") != std::string::npos);
}

// Records what shows when a command runs (a dialog, a menu), and closes it
// again: with the case's answer for its class, else Cancel.
class CShownWindows : public QObject {
public:
  std::vector<std::string> shown;
  std::map<std::string, std::function<void(QWidget&)>> answers;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !widget->isWindow() || widget->inherits("CMainFrame") || widget->inherits("QToolTip") ||
        widget->objectName() == QLatin1String("qtooltip_label") || qobject_cast<QProgressDialog*>(widget))
      return false;
    const std::string name = qobject_cast<QMenu*>(widget) ? kMenu : Shows(widget->metaObject()->className());
    shown.push_back(name);
    std::function<void(QWidget&)> answer;
    if (const auto found = answers.find(widget->metaObject()->className()); found != answers.end()) {
      answer = std::move(found->second);
      answers.erase(found);
    }
    QPointer<QWidget> guard(widget);
    const bool answered = static_cast<bool>(answer);
    QTimer::singleShot(0, [guard, answer = std::move(answer)] {
      if (!guard) return;
      if (answer) return answer(*guard);
      Close(guard);
    });
    // A dialog that stays open after its answer refused it: said, then closed.
    if (answered)
      QTimer::singleShot(kRefusedMs, this, [this, guard, name] {
        if (!guard || !guard->isVisible()) return;
        shown.push_back("refused:" + name);
        Close(guard);
      });
    return false;
  }
  static void Close(QWidget* widget) {
    if (auto* dialog = qobject_cast<QDialog*>(widget)) dialog->reject();
    else widget->close();
  }
};

// The desktop's openers, recorded instead of run.
class COpenedUrls : public QObject {
  Q_OBJECT
public:
  std::vector<std::string> opened;
public Q_SLOTS:
  void Open(const QUrl& url) { opened.push_back(url.toString().toStdString()); }
};

class CCommandCoverageTest : public CRunningManagerEnv {
protected:
  void SetUp() override {
    CRunningManagerEnv::SetUp();
    m_playlist = Folder(30, 1, "Mix");
    m_sub = Folder(30, m_playlist, "Sub");
    m_song = File("Song", m_playlist, 10, Root() + "song.mp3");
    m_film = File("Film", m_playlist, 11, Root() + "film.mkv");
    m_photo = File("Photo", m_playlist, 12, Root() + "photo.jpg");
    m_disk = Folder(32, 1, "Disk", 4, Root() + "disk/");
    File("OnDisk", m_disk, 10, Root() + "disk/ondisk.mp3");
    m_lost = File("Lost", m_playlist, 10, Root() + "lost.mp3");  // no longer on disk
    // The disk folder is walked weekly, last a moment ago.
    CDBStatement weekly(Db().Handle(), "UPDATE Folders SET UpdateType=3, UpdateFrequency=7, UpdateLast=?1 WHERE ID=?2");
    m_walked = vxm::OleNow();
    weekly.BindDouble(1, m_walked);
    weekly.BindInt64(2, m_disk);
    ASSERT_EQ(weekly.Step(), SQLITE_DONE);
    QDir().mkpath(QString::fromStdString(Root() + "disk"));
    for (const char* name : {"song.mp3", "film.mkv", "photo.jpg", "disk/ondisk.mp3"}) vxmtest::WriteFile(Root() + name, "");
    m_dynamic = Folder(31, 1, "Dynamic", 6);
    m_external = Folder(33, 1, "External", 15, Root() + "list.m3u");
    Db().IncrementPlayCount(m_song);
    for (const std::string& sql : {std::string("INSERT INTO Metadata (DataType,Data) VALUES(23,'mp3')"),
                                   "INSERT INTO MetadataToFiles SELECT ID," + std::to_string(m_song) +
                                       " FROM Metadata WHERE DataType=23"})
      ASSERT_EQ(CDBFuncs::SQLExecute(Db().Handle(), sql.c_str()), SQLITE_DONE) << sql;  // its extension
    // The film's subtitles are not burned in; the song never had a choice.
    ASSERT_TRUE(Db().SetFileSubtitle(m_film, -1));
    CDBDevice device;
    device.IPAddress = "10.254.1.102";
    device.DeviceFriendlyName = "Den TV";
    device.DeviceDefinition = "0";
    CDBConfig* config = CDBConfig::GetDB(false, false);
    config->AddDevice(device);
    ASSERT_TRUE(config->SetServerNameAndPort("Vexmira Media", kServerPort));
    // An installed program has its help pages and its server program beside it.
    const std::string bin = Root() + "bin/";
    QDir().mkpath(QString::fromStdString(bin + "help"));
    for (int page = 0; page < 100; ++page) vxmtest::WriteFile(bin + "help/" + std::to_string(page) + ".html", "<p>");
    m_words = Root() + "server-words";
    vxmtest::WriteFile(bin + "VexmiraMediaServer", "#!/bin/sh\necho \"$1\" >> '" + m_words + "'\n");
    chmod((bin + "VexmiraMediaServer").c_str(), 0700);
    for (const char* scheme : {"file", "http", "https"}) QDesktopServices::setUrlHandler(QLatin1String(scheme), &m_urls, "Open");
    WatchTables(*CDB::GetDB(false), "main.");
    WatchTables(*CDBHelper::GetDB(false), "helper.");
    WatchTables(*config, "config.");
  }
  void TearDown() override {
    for (const char* scheme : {"file", "http", "https"}) QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    QCoreApplication::instance()->removeEventFilter(&m_shown);
    m_renderer.reset();
    m_server.reset();
    CRunningManagerEnv::TearDown();
  }

  // Every change of a table, by whichever connection of whichever thread,
  // leaves the table's name in the file's own log.
  static void WatchTables(CDBConnection& db, const std::string& prefix) {
    ASSERT_EQ(CDBFuncs::SQLExecute(db.Handle(), "CREATE TABLE VxmTestChanges(Name TEXT)"), SQLITE_DONE);
    std::vector<std::string> tables;
    {
      CDBStatement st(db.Handle(),
                      "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' AND "
                      "name<>'VxmTestChanges' AND sql NOT LIKE 'CREATE VIRTUAL%'");
      while (st.Step() == SQLITE_ROW) tables.push_back(st.ColumnText(0));
    }
    for (const std::string& table : tables)
      for (const char* change : {"INSERT", "UPDATE", "DELETE"}) {
        const std::string sql = "CREATE TRIGGER \"VxmTest" + table + change + "\" AFTER " + change + " ON \"" + table +
                                "\" BEGIN INSERT INTO VxmTestChanges VALUES('" + prefix + table + "'); END";
        CDBFuncs::SQLExecute(db.Handle(), sql.c_str());  // the shadow tables of full-text indexes take none
      }
  }

  // The manager started, watched; with the renderer and its network when the test has one.
  void StartWatched() {
    Start();
    m_started.start();
    QCoreApplication::instance()->installEventFilter(&m_shown);
    QObject::connect(&List(), &CVexmiraMediaView::Populated, &List(), [this](int) { m_events.push_back(Refills("list")); });
    auto* devices = qobject_cast<CVexmiraMediaDevicesView*>(App().DevicesView.data());
    ASSERT_NE(devices, nullptr);
    QObject::connect(devices, &CVexmiraMediaDevicesView::Populated, devices,
                     [this](int) { m_events.push_back(Refills("devices")); });
    ASSERT_NE(Renderers(), nullptr);
    QObject::connect(&Renderers()->Model(), &QAbstractItemModel::modelReset, Renderers(),
                     [this] { m_events.push_back(Refills("renderers")); });
    QObject::connect(&Playlist()->Model(), &QAbstractItemModel::modelReset, Playlist(),
                     [this] { m_events.push_back(Refills("playlist")); });
    if (vxmtest::InTestNamespace()) StartRenderer();
  }
  // The kit's renderer, and a media server of ours on the configured port, on the namespace's addresses.
  void StartRenderer() {
    CDeviceHost::Options host;
    host.addresses = {vxmtest::kAddrA};
    host.port = kServerPort;
    host.ssdp.alive_interval = 1000ms;
    host.ssdp.max_mx = 1;
    m_server = std::make_unique<playertest::CFakeMediaServer>(host);
    ASSERT_EQ(m_server->Start(), KIT_SUCCESS);
    host.addresses = {vxmtest::kAddrB};
    host.port = 0;
    host.gena.initial_delay = 20ms;
    m_renderer = std::make_unique<playertest::CFakeRenderer>(host, playertest::CFakeRenderer::Knobs{}, "Fake Renderer");
    ASSERT_EQ(m_renderer->Start(), KIT_SUCCESS);
    ASSERT_TRUE(WaitUntil([&] { return RendererDevice() > 0; }, 30000));
    ASSERT_TRUE(WaitUntil([&] { return !App().MediaController()->GetMediaServers().empty(); }, 20000));
  }

  CVexmiraMediaPlayerDevicesView* Renderers() {
    return dynamic_cast<CVexmiraMediaPlayerDevicesView*>(App().RendererView.data());
  }
  CVexmiraMediaPlayerView* Playlist() { return dynamic_cast<CVexmiraMediaPlayerView*>(App().PlaylistView.data()); }
  CVexmiraMediaDevicesView* Devices() { return qobject_cast<CVexmiraMediaDevicesView*>(App().DevicesView.data()); }
  // The Devices pane's row of the device the test made (the renderer has one too).
  int DenTvRow() {
    const QModelIndexList found = Devices()->Report()->model()->match(
        Devices()->Report()->model()->index(0, 1), Qt::DisplayRole, QStringLiteral("Den TV"), 1, Qt::MatchContains);
    return found.isEmpty() ? 0 : found.front().row();
  }
  int RendererRow() { return m_renderer ? Renderers()->Model().FindRowByDeviceUUID(m_renderer->uuid) : -1; }
  int64_t RendererDevice() {
    const int row = RendererRow();
    return row < 0 ? 0 : Renderers()->Model().Row(row).deviceId;
  }
  // The renderer's queue as "file,file,...", in its order.
  std::string Queue() {
    CDBStatement st(Db().Handle(), "SELECT FileID FROM RemotePlayerFiles WHERE DeviceID=?1 ORDER BY FileOrder");
    st.BindInt64(1, RendererDevice());
    std::string files;
    while (st.Step() == SQLITE_ROW) files += (files.empty() ? "" : ",") + std::to_string(st.ColumnInt64(0));
    return files;
  }

  // What can be seen of the window, the settings and the server program's words, as named values.
  std::map<std::string, std::string> State() {
    std::map<std::string, std::string> state;
    CMainFrame& frame = Window();
    for (int pane : {CMainFrame::kPaneMyFolders, CMainFrame::kPaneStatus, CMainFrame::kPaneDevices,
                     CMainFrame::kPaneRemotePlayer})
      state["pane:" + std::to_string(pane)] = frame.Pane(pane)->isHidden() ? "hidden" : "shown";
    state["window"] = frame.isHidden() ? "hidden" : frame.isMinimized() ? "minimized" : "normal";
    for (QAction* action : frame.Commands().Actions())
      if (action->isCheckable())
        state["check:" + action->property(CCommandRegistry::kIdProperty).toString().toStdString()] =
            action->isChecked() ? "1" : "0";
    state["folder"] = Text("SELECT Title FROM Folders WHERE ID=" + std::to_string(Tree().SelectedFolderId()));
    QSettings ini(QString::fromStdString(Root() + "config/VexmiraMedia/VexmiraMedia.ini"), QSettings::IniFormat);
    for (const QString& key : ini.allKeys())
      if (!key.startsWith(QLatin1String("DockingPaneLayouts/")) && key != QLatin1String("Settings/mainFrame"))
        state["setting:" + key.toStdString()] = ini.value(key).toString().toStdString();
    return state;
  }
  // The effects since the last Mark().
  Effects Observe() {
    Window().UpdateCommandUi();  // check marks as the enable rules give them now
    Effects seen(m_events.begin() + static_cast<long>(m_mark.events), m_events.end());
    seen.insert(m_shown.shown.begin() + static_cast<long>(m_mark.shown), m_shown.shown.end());
    for (size_t i = m_mark.prompts; i < Prompt.Requests.size(); ++i) {
      const CPromptRequest& request = Prompt.Requests[i];
      seen.insert("prompt:" + (request.mainInstruction.isEmpty() ? request.content : request.mainInstruction).toStdString());
    }
    for (size_t i = m_mark.urls; i < m_urls.opened.size(); ++i) {
      std::string url = m_urls.opened[i];
      const std::string home = Root().substr(0, Root().size() - 1);
      if (const size_t root = url.find(home); root != std::string::npos) url.replace(root, home.size(), "~");
      seen.insert("url:" + url);
    }
    std::istringstream words(vxmtest::ReadFile(m_words).substr(m_mark.words));
    for (std::string word; std::getline(words, word);) seen.insert("server:" + word);
    for (const auto& [name, value] : State()) {
      const auto before = m_mark.state.find(name);
      if (before == m_mark.state.end() || before->second != value) seen.insert(name + "=" + value);
    }
    int64_t last = 0;
    for (CDBConnection* db : Connections())
      for (const std::string& table : TablesChangedSince(*db, m_mark.changes[db], last)) seen.insert("table:" + table);
    if (m_renderer) {
      const std::vector<std::string> received = m_renderer->Received();
      for (size_t i = m_mark.received; i < received.size(); ++i)
        if (received[i].rfind("Get", 0) != 0) seen.insert(Sends(received[i].c_str()));
    }
    return seen;
  }
  static std::vector<std::string> TablesChangedSince(CDBConnection& db, int64_t after, int64_t& last) {
    CDBStatement st(db.Handle(), "SELECT rowid, Name FROM VxmTestChanges WHERE rowid>?1");
    st.BindInt64(1, after);
    std::vector<std::string> tables;
    last = after;
    while (st.Step() == SQLITE_ROW) {
      last = st.ColumnInt64(0);
      tables.push_back(st.ColumnText(1));
    }
    return tables;
  }
  std::vector<CDBConnection*> Connections() {
    return {CDB::GetDB(false), CDBHelper::GetDB(false), CDBConfig::GetDB(false, false)};
  }
  void Mark() {
    Window().UpdateCommandUi();
    m_mark.events = m_events.size();
    m_mark.shown = m_shown.shown.size();
    m_mark.prompts = Prompt.Requests.size();
    m_mark.urls = m_urls.opened.size();
    m_mark.words = vxmtest::ReadFile(m_words).size();
    m_mark.state = State();
    for (CDBConnection* db : Connections()) TablesChangedSince(*db, m_mark.changes[db], m_mark.changes[db]);
    m_mark.received = m_renderer ? m_renderer->Received().size() : 0;
  }
  // Nothing is still being done: no worker job, no dialog, no busy view.
  bool Idle() {
    return !List().IsBusy() && !Tree().IsBusy() && !QApplication::activeModalWidget() &&
           !QApplication::activePopupWidget();
  }
  // The work queues hold nothing that is still to be done (failed files stay);
  // the manager's conversion jobs a clear cancelled have been deleted by its
  // scheduler (its pass may come a period after the clear).
  bool Drained() {
    CDBHelper& helper = *CDBHelper::GetDB(false);
    std::vector<std::unique_ptr<CDBItemToProcess>> failed;
    const auto count = [&](const char* table) {
      CDBStatement st(helper.Handle(), (std::string("SELECT COUNT(*) FROM ") + table).c_str());
      return st.Step() == SQLITE_ROW ? st.ColumnInt64(0) : -1;
    };
    return helper.GetItemsToProcessCount() == static_cast<int64_t>(helper.GetFailedFiles(failed)) &&
           helper.GetProcessingFoldersCount() == 0 && count("CriteriaItemsToProcess") == 0 && count("OnlineQueue") == 0 &&
           count(("Transcoding WHERE Status=" + std::to_string(TRANSCODING_DELETING) +
                  " AND Origin=" + std::to_string(helper.Origin())).c_str()) == 0;
  }

  void Select(EContext context) {
    Activate();
    if (Window().isMinimized() || Window().isHidden()) Window().showNormal();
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
      case EContext::kListFolderAndFilm:
        SelectRow([this] { return List().FindFolderRow(m_sub); });
        ClickRow(List().FindFileRow(m_film), Qt::ControlModifier);
        break;
      case EContext::kListPhoto:
        ASSERT_NO_FATAL_FAILURE(SelectRenderer(EContext::kRendererStopped));
        SelectRow([this] { return List().FindFileRow(m_photo); });
        break;
      case EContext::kDevicesRow: {
        Window().Pane(CMainFrame::kPaneDevices)->raise();
        ASSERT_TRUE(WaitUntil([this] { return Devices()->RowCount() > 0; }));
        Devices()->SelectRow(DenTvRow());
        Devices()->Report()->setFocus();
        break;
      }
      default: ASSERT_NO_FATAL_FAILURE(SelectRenderer(context)); break;
    }
    QApplication::processEvents();
  }
  // The playlist shown, then the row `find` names clicked.
  void SelectRow(const std::function<int()>& find) {
    if (Tree().SelectedFolderId() != m_playlist) ClickFolder(m_playlist);
    ASSERT_TRUE(WaitUntil([&] { return !List().IsBusy() && find() >= 0; }));
    ClickRow(find());
  }
  // The Remote Player pane open (View menu), the renderer's row clicked, its
  // queue of two, and the renderer in the state the context asks for.
  void SelectRenderer(EContext context) {
    if (Window().Pane(CMainFrame::kPaneRemotePlayer)->isHidden()) {
      ASSERT_TRUE(ChooseFromMenuBar(kPaneRemotePlayer));
    }
    ASSERT_TRUE(WaitUntil([&] { return RendererRow() >= 0; }, 30000));
    if (Queue() != std::to_string(m_song) + "," + std::to_string(m_film)) {
      Db().DeleteRemotePlayerFiles(0, RendererDevice());
      ASSERT_TRUE(Db().AddRemotePlayerFile(m_song, RendererDevice(), 1));
      ASSERT_TRUE(Db().AddRemotePlayerFile(m_film, RendererDevice(), 2));
    }
    QTableView* table = Renderers()->Table();
    const QModelIndex index = Renderers()->Model().index(RendererRow(), 1);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(index).center());
    Playlist()->PopulateView();
    ASSERT_TRUE(WaitUntil([&] { return Playlist()->Model().rowCount() >= 2; }));
    const auto state = [&](const char* transport, int number) {
      m_renderer->SetTransport("TransportState", transport);
      CThreadRemotePlayer* player = App().GetThreadRemotePlayer(RendererDevice());
      ASSERT_NE(player, nullptr);
      ASSERT_TRUE(WaitUntil([&] { return player->GetTransportState() == number; }, 10000)) << transport;
      const bool muted = context == EContext::kRendererMuted;
      m_renderer->SetMute(muted ? "1" : "0");
      ASSERT_TRUE(WaitUntil([&] { return player->IsMuted() == muted; }, 10000));
    };
    switch (context) {
      case EContext::kRendererPlaying: state("PLAYING", CThreadRemotePlayer::kPlaying); break;
      case EContext::kRendererPaused: state("PAUSED_PLAYBACK", CThreadRemotePlayer::kPaused); break;
      default: state("STOPPED", CThreadRemotePlayer::kStopped); break;
    }
    if (context == EContext::kPlaylistFirst || context == EContext::kPlaylistSecond) {
      QTableView* list = Playlist()->Table();
      const QModelIndex row = Playlist()->Model().index(context == EContext::kPlaylistFirst ? 0 : 1, 1);
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
    }
  }

  // Gives command `id` where a user gives it: its menu bar entry (or the menu
  // bar's button that shows it now), else its toolbar button, else its key.
  void Give(int id) {
    QAction* action = Window().Commands().Action(id);
    ASSERT_NE(action, nullptr);
    QWidget* button = Window().MainToolBar()->widgetForAction(action);
    if ((id == kAddDropDown || id == kPlayToDeviceDropDown) && button) return QTest::mouseClick(button, Qt::LeftButton);
    if (ChooseFromMenuBar(id)) return;
    for (CStateButton* state : std::initializer_list<CStateButton*>{Window().PlayControl(), Window().PauseControl(),
                                                                    Window().MuteControl()})
      if (state && state->CommandId() == id) return state->Action()->trigger();
    action->trigger();
  }

  // Runs case `c` from its selection: the command is disabled, or its effects
  // come of it (and no effect of another kind does).
  // `lenient`: the kinds of effect (their prefixes) that may come besides;
  // `byKind`: the effects of `c` stand for their kinds (another row's case).
  void Check(const SCase& c, const std::function<void()>& give = {}, const std::vector<std::string>& lenient = {},
             bool byKind = false) {
    SCOPED_TRACE(testing::Message() << "command " << c.id << " in context " << static_cast<int>(c.context));
    if (NeedsRenderer(c.context) && !m_renderer) return;
    // What the cases before started is done with.
    ASSERT_TRUE(WaitUntil([this] { return Idle() && Drained(); }, 30000));
    ASSERT_NO_FATAL_FAILURE(Select(c.context));
    Window().UpdateCommandUi();
    const bool enabled = Window().Commands().State(c.id).enabled;
    if (c.effects.empty()) {
      EXPECT_FALSE(enabled) << "this command is disabled here";
      return;
    }
    ASSERT_TRUE(enabled);
    if (c.answer) c.answer();
    Mark();
    give ? give() : Give(c.id);
    Effects seen;
    const bool nothing = c.effects.count(kNothing) > 0;
    const Effects expected = byKind ? Kinds(c.effects) : c.effects;
    const auto done = [&] {
      seen = byKind ? Kinds(Observe()) : Observe();
      return Idle() && (nothing || std::includes(seen.begin(), seen.end(), expected.begin(), expected.end()));
    };
    const bool arrived = WaitUntil(done, 20000);
    Effects missing, foreign;
    if (!nothing) std::set_difference(expected.begin(), expected.end(), seen.begin(), seen.end(),
                                      std::inserter(missing, missing.end()));
    for (const std::string& effect : seen)
      if (!expected.count(effect) && !c.mayAlso.count(effect) && !Incidental(effect) &&
          std::none_of(lenient.begin(), lenient.end(), [&](const std::string& kind) { return effect.rfind(kind, 0) == 0; }))
        foreign.insert(effect);
    EXPECT_TRUE(arrived && missing.empty()) << "missing: " << Join(missing) << "\nseen: " << Join(seen);
    EXPECT_TRUE(foreign.empty()) << "not this command's: " << Join(foreign);
    if (c.verify) c.verify();
    Prompt.Answers.clear();
    m_shown.answers.clear();
  }
  // The kinds of `effects`: what they are without whom they concern (a refill names its view still).
  static Effects Kinds(const Effects& effects) {
    Effects kinds;
    for (const std::string& effect : effects) {
      const size_t end = effect.find_first_of(":=");
      const bool whole = end == std::string::npos || effect.rfind("refill:", 0) == 0 || Incidental(effect);
      kinds.insert(whole ? effect : effect.substr(0, end + 1));
    }
    return kinds;
  }
  static std::string Join(const Effects& effects) {
    std::string text;
    for (const std::string& effect : effects) text += "\n  " + effect;
    return text;
  }

  // Every entry of the context menu `open` shows, each chosen in turn, with
  // the effects of its command's case in that selection; without one, the
  // kinds of effect of the song's case (of the playlist's for the tree's
  // commands). An entry without a case is disabled, as its command is.
  // Check marks are the table's to check.
  void CheckMenu(const std::vector<SCase>& cases, const char* name, EContext context, const std::function<void()>& open) {
    SCOPED_TRACE(name);
    ASSERT_NO_FATAL_FAILURE(Select(context));
    std::vector<int> ids;
    QTimer::singleShot(0, [&] {
      if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        Collect(menu, ids);
        menu->close();
      }
    });
    open();
    ASSERT_FALSE(ids.empty());
    for (const int id : ids) {
      if (id == kNoRenderer) continue;  // the notice in place of the renderers
      SCOPED_TRACE(testing::Message() << "entry " << id);
      bool chosen = false, disabled = false;
      const auto choose = [&] {
        OnNextPopup(id, &chosen, &disabled);
        open();
      };
      const SCase* found = Find(cases, id, context);
      if (!found) found = Find(cases, id, Fallback(context, id));
      SCase entry{id, context, found ? found->effects : Effects{}};
      const bool exact = found && found->id == id && found->context == context;
      if (exact) entry.verify = found->verify;
      std::erase_if(entry.effects, [](const std::string& effect) { return effect.rfind("check:", 0) == 0; });
      if (!exact || entry.effects.empty()) {
        // Disabled here, entry and command alike; or enabled with a case.
        ASSERT_TRUE(WaitUntil([this] { return Idle() && Drained(); }, 30000));
        ASSERT_NO_FATAL_FAILURE(Select(context));
        Window().UpdateCommandUi();
        const bool enabled = Window().Commands().State(id).enabled;
        EXPECT_TRUE(!enabled || !entry.effects.empty()) << "no case for this enabled command here";
        if (!enabled || entry.effects.empty()) {
          choose();
          EXPECT_TRUE(disabled) << "the entry of a disabled command";
          continue;
        }
      }
      entry.effects.insert(kMenu);
      Check(entry, choose, {"check:"}, !exact);
      EXPECT_TRUE(chosen);
    }
  }
  // The case of `id` (or of its range) in `context`.
  static const SCase* Find(const std::vector<SCase>& cases, int id, EContext context) {
    const CCommandSpec* spec = CCommandRegistry::Spec(id);
    const SCase* inRange = nullptr;
    for (const SCase& c : cases) {
      if (c.context != context || c.answer) continue;
      if (c.id == id) return &c;
      if (!inRange && spec && spec->lastId != spec->firstId && CCommandRegistry::Spec(c.id) == spec) inRange = &c;
    }
    return inRange;
  }
  // Where the cases of a list row's menu stand: the tree's commands act on
  // the playlist the tree shows, the list's on the row as on the song.
  static EContext Fallback(EContext context, int id) {
    if (context != EContext::kListMusic && context != EContext::kListVideo && context != EContext::kListFolder)
      return context;
    const CCommandSpec* spec = CCommandRegistry::Spec(id);
    const bool tree = spec && (spec->owner == ECommandOwner::kTreeView || spec->owner == ECommandOwner::kFrame);
    return tree ? EContext::kTreePlaylist : EContext::kListMusic;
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

  std::vector<SCase> Cases();
  std::vector<SCase> OkCases();
  std::vector<SCase> DialogOkCases();

  // The next dialog of class `name` (its class name) gets `answer` in place of Cancel.
  template <class T>
  void Answer(const char* name, std::function<void(T&)> answer) {
    m_shown.answers[name] = [answer](QWidget& widget) { answer(static_cast<T&>(widget)); };
  }
  // The next folder chooser goes to `folder` (made first) and chooses it.
  void ChooseFolder(const std::string& folder) {
    QDir().mkpath(QString::fromStdString(folder));
    Answer<QFileDialog>("QFileDialog", [folder](QFileDialog& chooser) {
      chooser.setDirectory(QString::fromStdString(folder));
      ClickAccept(chooser);
    });
  }

  // The next file chooser opens `path`'s folder and chooses the file.
  void ChooseFile(const std::string& path) {
    Answer<QFileDialog>("QFileDialog", [path](QFileDialog& chooser) {
      const QFileInfo file(QString::fromStdString(path));
      chooser.setDirectory(file.absolutePath());
      chooser.selectFile(file.fileName());
      ClickAccept(chooser);
    });
  }
  // Entry `index` of `box` chosen as a user chooses it.
  static void Choose(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
  }
  // A tagged MP3 made in `folder` (made first); its path, empty when ffmpeg failed.
  static std::string Mp3In(const std::string& folder, const std::string& name = "tone.mp3") {
    QDir().mkpath(QString::fromStdString(folder));
    return vxmtest::MakeMp3(folder, name);
  }
  // Waits for `sql`'s number to be `expected` (the scanning threads are behind the command).
  void ExpectSoon(const std::string& sql, int64_t expected, CDBConnection* on = nullptr) {
    EXPECT_TRUE(WaitUntil([&] { return Number(sql, on) == expected; }, 20000)) << sql << ": " << Number(sql, on);
  }

  struct SMark {
    size_t events = 0, shown = 0, prompts = 0, urls = 0, words = 0, received = 0;
    std::map<std::string, std::string> state;
    std::map<CDBConnection*, int64_t> changes;
  };
  int64_t m_playlist = 0, m_sub = 0, m_song = 0, m_film = 0, m_photo = 0, m_lost = 0, m_disk = 0, m_dynamic = 0,
          m_external = 0;
  std::string m_words;
  CShownWindows m_shown;
  COpenedUrls m_urls;
  std::vector<std::string> m_events;
  SMark m_mark;
  QElapsedTimer m_started;
  double m_walked = 0;  // when the disk folder was walked last, before the test
  std::unique_ptr<playertest::CFakeMediaServer> m_server;
  std::unique_ptr<playertest::CFakeRenderer> m_renderer;
  std::unique_ptr<vxmtest::CLoopbackHttpServer> m_web;  // an online radio's address
};

using C = EContext;

// Each command with the selection it suits and its effects there. Dialogs
// and prompts are cancelled (the prompt's OK answers the questions).
std::vector<SCase> CCommandCoverageTest::Cases() {
  const std::string list = Refills("list");
  const Effects files = {Writes("main.Files"), Writes("helper.CriteriaItemsToProcess"), list};
  const auto rating = [this](const char* column, int value) {
    return [this, column, value] {
      EXPECT_EQ(Number(std::string("SELECT ") + column + " FROM Files WHERE ID=" + std::to_string(m_song)), value);
    };
  };
  const auto queue = [this](std::function<std::string()> expected) {
    return [this, expected] { EXPECT_EQ(Queue(), expected()); };
  };
  const std::string song = std::to_string(m_song), film = std::to_string(m_film);
  const std::string queued = Writes("main.RemotePlayerFiles"), playlist = Refills("playlist");
  const std::string root = "folder=" + Text("SELECT Title FROM Folders WHERE ID=1");
  return {
      {kFirstRenderer, C::kListMusic, {queued, playlist, Sends("SetAVTransportURI"), Sends("Play")}},
      {kPlayToDeviceDropDown, C::kListMusic, {kMenu}},
      {kFirstLanguage, C::kWindow,
       {Stores("Settings/languageId", "en"), Checks(kFirstLanguage, true), Writes("main.Folders"),
        Writes("helper.UpdateIDs"), list, Refills("devices"), Refills("renderers"), playlist}},
      {kAddDiskFolder, C::kTreePlaylist, {Shows("CDlgDiskFolder"), Shows("QFileDialog")}},
      {kAddFile, C::kTreePlaylist, {Shows("CDlgAddFile"), Shows("QFileDialog")}},
      {kRefresh, C::kTreePlaylist, {list}},
      // The disk folder is walked at once although its week has not passed
      // (early: the walk waits while files are queued), once the folder
      // watcher's first pass is over (its start is a live pass only).
      {kUpdateAllDiskFolders, C::kWindow, {Writes("main.Folders")},
       [this] { ASSERT_TRUE(WaitUntil([this] { return m_started.elapsed() > kFirstWatchMs; }, kFirstWatchMs + 1000)); },
       [this] { EXPECT_GT(std::stod(Text("SELECT UpdateLast FROM Folders WHERE ID=" + std::to_string(m_disk))), m_walked); },
       // The walk's own rows, and the known file it looks at again.
       {Writes("helper.ProcessingFolders"), Writes("main.Files"), Writes("main.FilesToFolders")}},
      {kShowDescriptions, C::kListMusic, {Checks(kShowDescriptions, true)}},
      {kToggleLogging, C::kWindow, {Asks(612), Writes("config.Config"), Checks(kToggleLogging, true)}},
      {kDelete, C::kTreePlaylist, {Asks(561)}},
      {kDelete, C::kListMusic, {Asks(590)}},
      {kAddPlaylist, C::kTreePlaylist, {Shows("CDlgPlaylist")}},
      {kProperties, C::kTreeDisk, {Shows("CDlgDiskFolder")}},
      {kProperties, C::kTreeDynamic, {Shows("CDlgDynamicList")}},
      {kProperties, C::kTreeExternal, {Shows("CDlgExternalPlaylist")}},
      {kProperties, C::kListFolder, {Shows("CDlgPlaylist")}},
      {kDelete, C::kTreeDisk, {Asks(561)}},
      {kDelete, C::kTreeDynamic, {Asks(561)}},
      {kDelete, C::kTreeExternal, {Asks(561)}},
      {kDelete, C::kListFolder, {Asks(587)}},
      {kUpdateFolder, C::kTreeExternal, {Shows("CDlgUpdateFolder")}},
      {kTranscode, C::kTreeDisk, {Shows("CDlgTranscodeFiles")}},
      {kTranscode, C::kTreeExternal, {Shows("CDlgTranscodeFiles")}},
      {kReloadSubtitles, C::kListMusic, {Writes("helper.ItemsToProcess"), list}},
      {kRefresh, C::kListMusic, {list}},
      {kFileInformation, C::kListMusic, {Shows("CDlgGetFileInformation")}},
      // The server program beside the manager is a stand-in that starts
      // nothing: the manager installs, starts and says that it did not start.
      {kStartServer, C::kWindow, {"server:install", "server:start", Asks(45903)}},
      {kStopServer, C::kWindow, {}},
      {kUpdateFolder, C::kTreeDisk, {Shows("CDlgUpdateFolder")}},
      {kOptions, C::kWindow, {Shows("CPSOptions")}},
      {kMaintenance, C::kWindow, {Asks(628)}},
      {kRestore, C::kMinimized, {"window=normal"}},
      {kCheckForUpdates, C::kWindow, {}},  // the build names no update address
      {kAddDynamicPlaylist, C::kTreePlaylist, {Asks(568)}},
      {kHelp, C::kWindow, {"url:file://~/bin/help/19.html"}},
      {kOnlineForum, C::kWindow, {}},  // the build names no web pages
      {kOnlineSupport, C::kWindow, {}},
      {kWebSite, C::kWindow, {}},
      {kSocialPage, C::kWindow, {}},
      {kProperties, C::kTreePlaylist, {Shows("CDlgPlaylist")}},
      {kProperties, C::kListMusic, {Shows("CDlgFile")}},
      {kPlayLocally, C::kListMusic, {"url:file://~/song.mp3"}},
      {kAddDropDown, C::kTreePlaylist, {kMenu}},
      {kServerPending, C::kWindow, {Asks(625)}},
      {kEditMetadata, C::kWindow, {Shows("CDlgDynamicCriteriaEdit")}},
      {kTranscode, C::kTreePlaylist, {Shows("CDlgTranscodeFiles")}},
      {kTranscode, C::kListMusic, {Shows("CDlgTranscodeFileAudioImage")}},
      {kDeviceEdit, C::kDevicesRow, {Shows("CDlgDevice")}},
      {kDeviceDelete, C::kDevicesRow, {Asks(504)}},
      {kDeviceRefresh, C::kDevicesRow, {Refills("devices")}},
      {kDeviceDeleteAll, C::kDevicesRow, {Asks(505)}},
      {kFirstRanking, C::kListMusic, files, {}, rating("Rating", 0)},
      {kLastRanking, C::kListMusic, Effects{Writes("main.Files"), Writes("helper.CriteriaItemsToProcess"), list,
                                            Checks(kFirstRanking, false), Checks(kLastRanking, true)},
       {}, rating("Rating", 10)},
      {kResetPlayCount, C::kListMusic, {Writes("main.Files"), list}},
      {kClearTranscodingQueue, C::kListMusic, {Asks(591)}},
      {kAddExternalPlaylist, C::kTreePlaylist, {Shows("CDlgExternalPlaylist"), Shows("QFileDialog")}},
      {kAddOnlineUrl, C::kTreePlaylist, {Shows("CDlgOnlineURL")}},
      {kAddCapturedStream, C::kTreePlaylist, {}},
      {kPlayerStop, C::kRendererPlaying, {Sends("Stop"), queued}},
      {kPlayerPause, C::kRendererPlaying, {Sends("Pause")}},
      {kPlayerResume, C::kRendererPaused, {Sends("Play")}},
      {kAddToDeviceQueue, C::kListPhoto, {queued, playlist}, {},
       queue([this] { return std::to_string(m_song) + "," + std::to_string(m_film) + "," + std::to_string(m_photo); })},
      {kShuffleFolder, C::kTreePlaylist, {Asks(707)}},
      {kReloadMetadata, C::kListMusic, {Writes("helper.ItemsToProcess"), Writes("helper.CriteriaItemsToProcess"), list}},
      {kReloadSubtitles, C::kListVideo, {Writes("helper.ItemsToProcess"), list}},
      {kResetAllPlayCounts, C::kWindow, {Asks(719)}},
      // A file that never had a choice reads as burned in already.
      {kEnableBurnedInSubtitles, C::kListMusic, {kNothing}},
      {kDisableBurnedInSubtitles, C::kListMusic,
       {Writes("main.SubtitlesToFiles"), Checks(kEnableBurnedInSubtitles, false), Checks(kDisableBurnedInSubtitles, true)},
       {}, [this] { EXPECT_EQ(Db().GetFileSubtitleID(m_song, 0), -1); }},
      {kEnableBurnedInSubtitles, C::kListVideo,
       {Writes("main.SubtitlesToFiles"), Checks(kEnableBurnedInSubtitles, true), Checks(kDisableBurnedInSubtitles, false)},
       {}, [this] { EXPECT_EQ(Db().GetFileSubtitleID(m_film, 0), 0); }},
      {kDisableBurnedInSubtitles, C::kListVideo,
       {Writes("main.SubtitlesToFiles"), Checks(kEnableBurnedInSubtitles, false), Checks(kDisableBurnedInSubtitles, true)},
       {}, [this] { EXPECT_EQ(Db().GetFileSubtitleID(m_film, 0), -1); }},
      {kDeviceDeleteTranscoded, C::kDevicesRow, {Asks(724)}},
      {kReloadOnlineThumbnail, C::kListMusic, {Writes("helper.OnlineQueue"), list}},
      {kPlayerMute, C::kRendererStopped, {Sends("SetMute 1")}},
      {kPlayerUnmute, C::kRendererMuted, {Sends("SetMute 0")}},
      {kPlaylistRemove, C::kPlaylistFirst, {queued, playlist}, {}, queue([film] { return film; })},
      {kPlaylistClear, C::kPlaylistFirst, {queued, playlist, Sends("Stop")}, {}, queue([] { return ""; })},
      {kPlaylistMoveUp, C::kPlaylistSecond, {queued, playlist}, {}, queue([=] { return film + "," + song; })},
      {kPlaylistMoveDown, C::kPlaylistFirst, {queued, playlist}, {}, queue([=] { return film + "," + song; })},
      {kPlaylistShuffle, C::kRendererStopped, {queued, playlist}},
      {kPlayerPlay, C::kRendererStopped, {Sends("SetAVTransportURI"), Sends("Play"), queued}},
      {kPlayerNext, C::kRendererPlaying, {Sends("Stop"), Sends("SetAVTransportURI"), Sends("Play"), queued}},
      {kPlayerPrevious, C::kRendererPlaying, {Sends("Stop"), Sends("SetAVTransportURI"), Sends("Play"), queued}},
      {kPlayerStopAll, C::kRendererPlaying, {Sends("Stop"), queued}},
      {kOpenContainingFolder, C::kListMusic, {"url:file://~"}},
      {kVideoTutorials, C::kWindow, {}},
      {kPlayerRefresh, C::kWindow, {Refills("renderers"), playlist}},
      {kRemoveOrphans, C::kWindow,
       {Writes("helper.ItemsToProcess"), Writes("helper.CriteriaItemsToProcess"), Writes("main.Files"),
        Writes("main.FilesToFolders")},
       {}, [this] { EXPECT_EQ(Number("SELECT COUNT(*) FROM Files WHERE ID=" + std::to_string(m_lost)), 0); },
       // The playlist's counts and update id follow the removal.
       {Writes("main.Folders"), Writes("helper.FoldersToProcess"), Writes("helper.UpdateIDs")}},
      {kLoopPlayback, C::kWindow, {Stores("Settings/loopRemotePlayerPlayback", "0"), Checks(kLoopPlayback, false)}},
      {kReloadOnlineMetadata, C::kListVideo, {Writes("helper.OnlineQueue"), list}},
      {kBack, C::kTreeHistory, {"folder=Disk", list}},
      {kUp, C::kTreePlaylist, {root, list}},
      {kMoveToDiskFolder, C::kListMusic, {Asks(783)}},
      {kReloadThumbnail, C::kListMusic, {Writes("helper.ItemsToProcess"), Writes("helper.CriteriaItemsToProcess"), list}},
      {kCopyToDiskFolder, C::kListMusic, {Shows("QFileDialog")}},
      {kPrepareFiles, C::kWindow, {Shows("CDlgIncompatibleFiles")}},
      {kAddPredefinedPlaylist, C::kTreePlaylist, {Shows("CDlgPredefinedPlaylist")}},
      {kNoParentalRating, C::kListFolder, {Asks(603), Writes("main.Folders"), list}},
      {kLastParentalRating, C::kListMusic, Effects{Writes("main.Files"), Writes("helper.CriteriaItemsToProcess"), list,
                                                   Checks(kNoParentalRating, false), Checks(kLastParentalRating, true)},
       {}, rating("Parental", 7)},
      {kRenameOnDisk, C::kListMusic, {Shows("CDlgEdit"), list}},
      {kAbout, C::kWindow, {Shows("CAboutDlg")}},
      // The panes: each toggled away and back.
      {kPaneMyFolders, C::kWindow, {Pane(CMainFrame::kPaneMyFolders, "hidden"), Checks(kPaneMyFolders, false)}},
      {kPaneMyFolders, C::kWindow, {Pane(CMainFrame::kPaneMyFolders, "shown"), Checks(kPaneMyFolders, true)}},
      {kPaneStatus, C::kWindow, {Pane(CMainFrame::kPaneStatus, "hidden"), Checks(kPaneStatus, false)}},
      {kPaneStatus, C::kWindow, {Pane(CMainFrame::kPaneStatus, "shown"), Checks(kPaneStatus, true)}},
      {kPaneDevices, C::kWindow, {Pane(CMainFrame::kPaneDevices, "hidden"), Checks(kPaneDevices, false)}},
      {kPaneDevices, C::kWindow, {Pane(CMainFrame::kPaneDevices, "shown"), Checks(kPaneDevices, true)}},
      {kPaneRemotePlayer, C::kWindow, {Pane(CMainFrame::kPaneRemotePlayer, "hidden"), Checks(kPaneRemotePlayer, false)}},
      {kPaneRemotePlayer, C::kWindow, {Pane(CMainFrame::kPaneRemotePlayer, "shown"), Checks(kPaneRemotePlayer, true)}},
      // Last: Exit (set to minimise on close) and the program's exit.
      {kFileExit, C::kWindow, {"window=minimized"}},
      {kAppExit, C::kWindow, {"window=hidden"}},
  };
}

// The OK paths: each dialog and question answered as a user who goes on,
// with what is stored then.
std::vector<SCase> CCommandCoverageTest::OkCases() {
  const std::string list = Refills("list");
  const auto text = [this](const std::string& sql, const std::string& expected) {
    return [this, sql, expected] { EXPECT_EQ(Text(sql), expected) << sql; };
  };
  const std::string song = std::to_string(m_song);
  const std::string root = "folder=" + Text("SELECT Title FROM Folders WHERE ID=1");
  return {
      {kRenameOnDisk, C::kListMusic, {Shows("CDlgEdit"), Writes("main.Files"), list},
       [this] {
         Answer<QDialog>("CDlgEdit", [](QDialog& dialog) {
           dialog.findChild<QLineEdit*>()->setText(QStringLiteral("renamed"));
           ClickOk(dialog);
         });
       },
       [this] {
         const std::string path = Text("SELECT Path FROM Files WHERE ID=" + std::to_string(m_song));
         EXPECT_EQ(path.rfind(Root() + "renamed", 0), 0u) << path;
         EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(path))) << path;
         EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Root() + "song.mp3")));
       }},
      {kCopyToDiskFolder, C::kListMusic, {Shows("QFileDialog"), Stores("Settings/lastCopyFolder", (Root() + "copies").c_str())},
       [this] { ChooseFolder(Root() + "copies"); },
       [this] {
         const QString name = QFileInfo(QString::fromStdString(Text("SELECT Path FROM Files WHERE ID=" +
                                                                     std::to_string(m_song)))).fileName();
         EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(Root() + "copies/") + name)) << name.toStdString();
       }},
      {kAddPlaylist, C::kTreePlaylist, {Shows("CDlgPlaylist"), Writes("main.Folders"), list},
       [this] {
         Answer<CDlgPlaylist>("CDlgPlaylist", [](CDlgPlaylist& dialog) {
           dialog.TitleEdit()->setText(QStringLiteral("Added"));
           ClickOk(dialog);
         });
       },
       text("SELECT ParentID FROM Folders WHERE Title='Added'", std::to_string(m_playlist))},
      {kProperties, C::kTreePlaylist, {Shows("CDlgPlaylist"), Writes("main.Folders"), "folder=Mix Two", list},
       [this] {
         Answer<CDlgPlaylist>("CDlgPlaylist", [](CDlgPlaylist& dialog) {
           dialog.TitleEdit()->setText(QStringLiteral("Mix Two"));
           ClickOk(dialog);
         });
       },
       text("SELECT Title FROM Folders WHERE ID=" + std::to_string(m_playlist), "Mix Two")},
      {kAddPredefinedPlaylist, C::kTreePlaylist,
       {Shows("CDlgPredefinedPlaylist"), Writes("main.Folders"), Writes("main.Criteria"),
        Writes("helper.CriteriaItemsToProcess"), list},
       [this] {
         Answer<CDlgPredefinedPlaylist>("CDlgPredefinedPlaylist", [](CDlgPredefinedPlaylist& dialog) {
           dialog.EntryList()->setCurrentRow(dialog.EntryList()->count() - 1);
           ClickOk(dialog);
         });
       }},
      {kResetAllPlayCounts, C::kWindow, {Asks(719), Writes("main.Files"), list},
       [this] { Prompt.Answers = {vxm::prompt::kIdYes}; }, text("SELECT SUM(PlayCount) FROM Files", "0")},
      {kShuffleFolder, C::kTreePlaylist,
       {Asks(707), Writes("main.Folders"), Writes("main.FilesToFolders"), Writes("helper.UpdateIDs"), list},
       [this] { Prompt.Answers = {101}; },
       text("SELECT SortAttribute FROM Folders WHERE ID=" + std::to_string(m_playlist), "201")},
      {kToggleLogging, C::kWindow,
       {Asks(612), Writes("config.Config"), Checks(kToggleLogging, true), "server:install", "server:start", Asks(45903)},
       [this] { Prompt.Answers = {101}; }},  // start the server
      {kMaintenance, C::kWindow, {Asks(628), Asks(632)},
       [this] { Prompt.Answers = {CLibraryCommands::kStartMaintenanceLink}; }},
      {kDeviceDelete, C::kDevicesRow, {Asks(504), Writes("config.Devices"), Refills("devices")},
       [this] { Prompt.Answers = {vxm::prompt::kIdYes}; },
       [this] {
         EXPECT_EQ(Number("SELECT COUNT(*) FROM Devices WHERE DeviceFriendlyName='Den TV'", CDBConfig::GetDB(false, false)), 0);
       }},
      {kMoveToDiskFolder, C::kListMusic,
       {Asks(783), Shows("QFileDialog"), Stores("Settings/lastMoveFolder", (Root() + "moved").c_str()), Writes("main.Files"),
        Writes("main.FilesToFolders"), list},
       [this] {
         Prompt.Answers = {101};  // the path only
         ChooseFolder(Root() + "moved");
       },
       [this] {
         const std::string path = Text("SELECT Path FROM Files WHERE ID=" + std::to_string(m_song));
         EXPECT_EQ(path.rfind(Root() + "moved/renamed", 0), 0u) << path;
         EXPECT_EQ(Links(m_playlist), 3) << "the moved file leaves the playlist";  // film, photo, the lost file
       }},
      {kDelete, C::kListVideo,
       {Asks(590), Writes("main.Files"), Writes("main.FilesToFolders"), Writes("main.SubtitlesToFiles"), list},
       [this] { Prompt.Answers = {103}; },  // from the library
       text("SELECT COUNT(*) FROM Files WHERE ID=" + std::to_string(m_film), "0")},
      {kDelete, C::kTreeDynamic, {Asks(561), Writes("main.Folders"), root, list},
       [this] { Prompt.Answers = {101}; },
       text("SELECT COUNT(*) FROM Folders WHERE ID=" + std::to_string(m_dynamic), "0")},
  };
}

// The dialogs of the commands filled as a user fills them and accepted, with
// what is stored then: the new library entries of the Add commands, a walk
// asked for, an option, conversions, a device, a renamed metadata value, a
// file's title, a cleared conversion queue and a rating given to a folder's
// subfolders and files.
std::vector<SCase> CCommandCoverageTest::DialogOkCases() {
  const std::string list = Refills("list");
  const auto text = [this](const std::string& sql, const std::string& expected) {
    return [this, sql, expected] { EXPECT_EQ(Text(sql), expected) << sql; };
  };
  const std::string playlist = std::to_string(m_playlist), song = std::to_string(m_song);
  const std::string den = std::to_string(Number("SELECT ID FROM Devices WHERE DeviceFriendlyName='Den TV'",
                                                CDBConfig::GetDB(false, false)));
  CDBConnection* helper = CDBHelper::GetDB(false);
  // A new folder of the playlist, found by its type.
  const auto added = [this, playlist](int type) {
    return Number("SELECT ID FROM Folders WHERE Type=" + std::to_string(type) + " AND ParentID=" + playlist);
  };
  const auto walk = Effects{Writes("helper.ProcessingFolders"), Writes("helper.ItemsToProcess"),
                            Writes("helper.CriteriaItemsToProcess"), Writes("helper.FoldersToProcess"),
                            Writes("helper.UpdateIDs"), Writes("main.Files"), Writes("main.FilesToFolders"),
                            Writes("main.Folders"), Writes("main.Metadata"), Writes("main.MetadataToFiles"),
                            Writes("main.FileStreams"), Writes("main.Thumbnails"), Writes("helper.OnlineQueue"), list};
  // What the criteria thread does after a file changed: the generated folders follow.
  const auto criteria = Effects{Writes("helper.CriteriaItemsToProcess"), Writes("helper.FoldersToProcess"),
                                Writes("helper.UpdateIDs"), Writes("main.FilesToFolders"), Writes("main.Folders")};
  const auto pick = [](QComboBox* box, const QVariant& data) { Choose(box, box->findData(data)); };
  return {
      {kAddDiskFolder, C::kTreePlaylist, {Shows("QFileDialog"), Shows("CDlgDiskFolder"), Writes("main.Folders"), list},
       [this] {
         ASSERT_FALSE(Mp3In(Root() + "added/").empty());
         ChooseFolder(Root() + "added");
         Answer<CDlgDiskFolder>("CDlgDiskFolder", [](CDlgDiskFolder& dialog) { ClickOk(dialog); });
       },
       [this, added] {
         const int64_t folder = added(32);
         EXPECT_EQ(Text("SELECT Path||'|'||Title FROM Folders WHERE ID=" + std::to_string(folder)),
                   Root() + "added|added");
         // Walked at once: its song is in the library.
         ExpectSoon("SELECT COUNT(*) FROM FilesToFolders JOIN Files ON ID=FileID WHERE FolderID=" +
                        std::to_string(folder) + " AND Path='" + Root() + "added/tone.mp3'",
                    1);
       },
       walk},
      {kAddFile, C::kTreePlaylist, {Shows("QFileDialog"), Shows("CDlgAddFile"), Writes("main.Files"), list},
       [this] {
         ASSERT_FALSE(Mp3In(Root() + "single/").empty());
         ChooseFile(Root() + "single/tone.mp3");
         Answer<CDlgAddFile>("CDlgAddFile", [](CDlgAddFile& dialog) { ClickOk(dialog); });
       },
       [this, playlist] {
         ExpectSoon("SELECT COUNT(*) FROM FilesToFolders JOIN Files ON ID=FileID WHERE FolderID=" + playlist +
                        " AND Path='" + Root() + "single/tone.mp3'",
                    1);
       },
       walk},
      {kAddExternalPlaylist, C::kTreePlaylist,
       {Shows("QFileDialog"), Shows("CDlgExternalPlaylist"), Writes("main.Folders"), list},
       [this] {
         ASSERT_TRUE(vxmtest::WriteFile(Root() + "mix.m3u", "#EXTM3U\nsong.mp3\nfilm.mkv\n"));
         ChooseFile(Root() + "mix.m3u");
         Answer<CDlgExternalPlaylist>("CDlgExternalPlaylist", [](CDlgExternalPlaylist& dialog) { ClickOk(dialog); });
       },
       [this, added, song] {
         const int64_t folder = added(33);
         EXPECT_EQ(Text("SELECT Path||'|'||Subtype FROM Folders WHERE ID=" + std::to_string(folder)),
                   Root() + "mix.m3u|15");
         // Read at once: the playlist holds the song and the film it lists.
         ExpectSoon("SELECT COUNT(*) FROM FilesToFolders WHERE FolderID=" + std::to_string(folder) +
                        " AND FileID IN (" + song + "," + std::to_string(m_film) + ")",
                    2);
       },
       walk},
      {kAddOnlineUrl, C::kTreePlaylist,
       {Shows("CDlgOnlineURL"), Writes("main.Files"), Writes("main.FilesToFolders"), Writes("main.FileStreams"), list},
       [this] {
         Answer<CDlgOnlineURL>("CDlgOnlineURL", [this](CDlgOnlineURL& dialog) {
           dialog.URLBox()->setText(QString::fromStdString(m_web->Url("/radio.mp3")));
           QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("testURL")), Qt::LeftButton);
           dialog.TitleBox()->setText(QStringLiteral("Radio"));
           ClickOk(dialog);
         });
       },
       [this, playlist] {
         EXPECT_EQ(Text("SELECT Type||'|'||Subtype||'|'||Title FROM Files JOIN FilesToFolders ON ID=FileID "
                        "WHERE FolderID=" + playlist + " AND Path='" + m_web->Url("/radio.mp3") + "'"),
                   "50|18|Radio");
       },
       {Writes("helper.UpdateIDs"), Writes("main.Metadata"), Writes("main.MetadataToFiles")}},
      {kAddDynamicPlaylist, C::kTreePlaylist,
       {Asks(568), Shows("CDlgDynamicList"), Writes("main.Folders"), Writes("main.Criteria"), list},
       [this, pick] {
         Prompt.Answers = {static_cast<int>(EDynamicKind::kFileList)};
         Answer<CDlgDynamicList>("CDlgDynamicList", [pick](CDlgDynamicList& dialog) {
           dialog.TitleEdit()->setText(QStringLiteral("Songs"));
           CDynamicControls& row = *dialog.Row(0);
           pick(row.FieldList(), vxm::kCriteriaTitle);
           pick(row.OperatorList(), vxm::kOperandContains);
           row.TextEdit()->setText(QStringLiteral("Song"));
           ClickOk(dialog);
         });
       },
       [this, added] {
         const int64_t folder = added(31);
         EXPECT_EQ(Text("SELECT Title||'|'||Subtype FROM Folders WHERE ID=" + std::to_string(folder)), "Songs|6");
         EXPECT_EQ(Text("SELECT Type||'|'||Operand||'|'||Value FROM Criteria WHERE FolderID=" + std::to_string(folder)),
                   std::to_string(vxm::kCriteriaTitle) + "|" + std::to_string(vxm::kOperandContains) + "|Song");
       },
       {Writes("helper.UpdateIDs")}},
      {kUpdateFolder, C::kTreeDisk, {Shows("CDlgUpdateFolder"), Writes("helper.ProcessingFolders")},
       [this] {
         ASSERT_FALSE(Mp3In(Root() + "disk/", "later.mp3").empty());
         Answer<CDlgUpdateFolder>("CDlgUpdateFolder", [](CDlgUpdateFolder& dialog) {
           dialog.Box(CDlgUpdateFolder::kAddNew)->setChecked(true);
           ClickOk(dialog);
         });
       },
       [this] {
         // The walk finds the song that came since.
         ExpectSoon("SELECT COUNT(*) FROM FilesToFolders JOIN Files ON ID=FileID WHERE FolderID=" +
                        std::to_string(m_disk) + " AND Path='" + Root() + "disk/later.mp3'",
                    1);
       },
       walk},
      // The pages shown store their values (General's unchanged ones too).
      {kOptions, C::kWindow, {Shows("CPSOptions"), Stores("Settings/defaultDoubleClick", "1")},
       [this] {
         Answer<CPSOptions>("CPSOptions", [](CPSOptions& sheet) {
           const QList<QTreeWidgetItem*> items = sheet.NavigatorTree()->findItems(
               CPSOptions::PageCaptionOf(CPSOptions::kDefaults), Qt::MatchExactly | Qt::MatchRecursive);
           ASSERT_EQ(items.size(), 1);
           sheet.NavigatorTree()->setCurrentItem(items.front());
           auto* page = dynamic_cast<CPPOptionsDefaults*>(sheet.Page(sheet.ActiveIndex()));
           ASSERT_NE(page, nullptr);
           page->DoubleClick->setCurrentIndex(1);  // play locally
           ClickOk(sheet);
         });
       },
       {},
       {Stores("Settings/alwaysShowTrayIcon", "1"), Stores("Settings/checkForUpdates", "1"),
        Stores("Settings/colorTheme", "0"), Stores("Settings/lockCurrentLayout", "0"),
        Stores("Settings/minimizeOnClose", "0"), Stores("Settings/minimizeToSystemTray", "0"),
        Stores("Settings/showSplashWhileLoading", "1"), Stores("Settings/startMinimized", "0"), Writes("config.Config"),
        Writes("config.UpdateFolderSettings")}},
      {kTranscode, C::kListMusic,
       {Shows("CDlgTranscodeFileAudioImage"), Writes("helper.Transcoding"), Writes("main.ForcedFile")},
       [this, den] {
         Answer<CDlgTranscodeFileAudioImage>("CDlgTranscodeFileAudioImage", [den](CDlgTranscodeFileAudioImage& dialog) {
           Choose(dialog.DeviceBox(), dialog.DeviceBox()->findData(QVariant::fromValue<qlonglong>(std::stoll(den))));
           ClickOk(dialog);
         });
       },
       [this, helper, song, den] {
         EXPECT_EQ(Number("SELECT COUNT(*) FROM Transcoding WHERE FileID=" + song + " AND DeviceID=" + den, helper), 1);
       }},
      {kTranscode, C::kListVideo,
       {Shows("CDlgTranscodeFileVideo"), Writes("helper.Transcoding"), Writes("main.ForcedFile")},
       [this, den] {
         Answer<CDlgTranscodeFileVideo>("CDlgTranscodeFileVideo", [den](CDlgTranscodeFileVideo& dialog) {
           Choose(dialog.DeviceBox(), dialog.DeviceBox()->findData(QVariant::fromValue<qlonglong>(std::stoll(den))));
           ClickOk(dialog);
         });
       },
       [this, helper, den] {
         EXPECT_EQ(Number("SELECT COUNT(*) FROM Transcoding WHERE FileID=" + std::to_string(m_film) +
                              " AND DeviceID=" + den, helper),
                   1);
       }},
      // The disk folder's files, the song the walk above found among them.
      {kTranscode, C::kTreeDisk, {Shows("CDlgTranscodeFiles"), Writes("helper.Transcoding")},
       [this, den] {
         Answer<CDlgTranscodeFiles>("CDlgTranscodeFiles", [den](CDlgTranscodeFiles& dialog) {
           Choose(dialog.DeviceBox(), dialog.DeviceBox()->findData(QVariant::fromValue<qlonglong>(std::stoll(den))));
           dialog.NativeCheck()->setChecked(true);  // the files that play as they are too
           ClickOk(dialog);
         });
       },
       [this, helper, den] {
         const int64_t later = Number("SELECT ID FROM Files WHERE Path='" + Root() + "disk/later.mp3'");
         EXPECT_EQ(Number("SELECT COUNT(*) FROM Transcoding WHERE FileID=" + std::to_string(later) + " AND DeviceID=" +
                              den + " AND Origin=2 AND Status=1",
                          helper),
                   1);
       },
       {Writes("main.ForcedFile")}},
      {kClearTranscodingQueue, C::kListMusic, {Asks(591), Writes("helper.Transcoding")},
       [this, helper] {
         // A job the server queued stays.
         ASSERT_EQ(CDBFuncs::SQLExecute(helper->Handle(), "INSERT INTO Transcoding (FileID,DeviceID,Origin,Status) "
                                                          "VALUES(1,1,1,1)"),
                   SQLITE_DONE);
         Prompt.Answers = {101};  // the jobs queued here
       },
       [this, helper] {
         EXPECT_EQ(Number("SELECT COUNT(*) FROM Transcoding WHERE Origin=2 AND Status=1", helper), 0);
         EXPECT_EQ(Number("SELECT COUNT(*) FROM Transcoding WHERE Origin=1 AND Status=1", helper), 1);
       }},
      {kDeviceEdit, C::kDevicesRow, {Shows("CDlgDevice"), Writes("config.Devices"), Refills("devices")},
       [this] {
         Answer<CDlgDevice>("CDlgDevice", [](CDlgDevice& dialog) {
           auto* general = dynamic_cast<CDlgDevicePPGeneral*>(dialog.Sheet()->Page(0));
           ASSERT_NE(general, nullptr);
           general->Name->setText(QStringLiteral("Den TV Two"));
           ClickOk(dialog);
         });
       },
       [this] {
         EXPECT_EQ(Number("SELECT COUNT(*) FROM Devices WHERE DeviceFriendlyName='Den TV Two'",
                          CDBConfig::GetDB(false, false)),
                   1);
       },
       {Refills("renderers")}},
      {kEditMetadata, C::kWindow, {Shows("CDlgDynamicCriteriaEdit"), Writes("main.Metadata"), list},
       [this, pick] {
         for (const std::string& sql : {std::string("INSERT INTO Metadata (DataType,Data) VALUES(3,'Rok')"),
                                        "INSERT INTO MetadataToFiles SELECT ID," + std::to_string(m_song) +
                                            " FROM Metadata WHERE Data='Rok'"})
           ASSERT_EQ(CDBFuncs::SQLExecute(Db().Handle(), sql.c_str()), SQLITE_DONE) << sql;
         Answer<CDlgDynamicCriteriaEdit>("CDlgDynamicCriteriaEdit", [pick](CDlgDynamicCriteriaEdit& dialog) {
           pick(dialog.Kinds(), kMetadataGenre);
           dialog.Values()->setCurrentIndex(dialog.Values()->findText(QStringLiteral("Rok")));
           dialog.TitleEdit()->setText(QStringLiteral("Rock"));
           ClickOk(dialog);
         });
       },
       [this, song] {
         EXPECT_EQ(Text("SELECT Data FROM Metadata JOIN MetadataToFiles ON ID=DataID WHERE DataType=3 AND FileID=" +
                        song),
                   "Rock");
       },
       {Writes("helper.UpdateIDs"), Writes("helper.CriteriaItemsToProcess")}},
      {kProperties, C::kListMusic, {Shows("CDlgFile"), Writes("main.Files"), list},
       [this] {
         Answer<CDlgFile>("CDlgFile", [](CDlgFile& dialog) {
           dialog.Sheet()->General()->TitleEdit()->setText(QStringLiteral("Song Two"));
           ClickOk(dialog);
         });
       },
       text("SELECT Title FROM Files WHERE ID=" + song, "Song Two"),
       criteria},
      // The playlist's subfolder and the film rated for adults, with the file in the
      // subfolder; a folder the scanning threads add to the playlist meanwhile
      // refills the list while the question is open.
      {kLastParentalRating, C::kListFolderAndFilm, {Asks(603), Writes("main.Folders"), Writes("main.Files"), list},
       [this] {
         File("Inside", m_sub, 10, Root() + "inside.mp3");
         Prompt.Answers = {101};  // its subfolders and files too
         Prompt.WhileOpen = [this](const CPromptRequest&) {
           const int64_t added = Folder(30, m_playlist, "Arrived");
           CDBHelper::GetDB(false)->AddFolderToProcess(added, "Arrived", m_playlist, 1);
           bool refilled = false;
           const QMetaObject::Connection watch =
               QObject::connect(&List(), &CVexmiraMediaView::Populated, [&refilled](int) { refilled = true; });
           QCoreApplication::postEvent(&Tree(), new QEvent(CRegisteredMessages::UpdateFolders()));
           EXPECT_TRUE(WaitUntil([&] { return refilled; }));
           QObject::disconnect(watch);
         };
       },
       [this] {
         EXPECT_EQ(Number("SELECT Parental FROM Folders WHERE ID=" + std::to_string(m_sub)), 7);
         EXPECT_EQ(Number("SELECT Parental FROM Files WHERE Title='Inside'"), 7);
         EXPECT_EQ(Number("SELECT Parental FROM Files WHERE ID=" + std::to_string(m_film)), 7);
         EXPECT_EQ(Number("SELECT Parental FROM Folders WHERE Title='Arrived'"), 0) << "not selected";
       },
       criteria},
  };
}

TEST_F(CCommandCoverageTest, EveryDialogFilledAndAcceptedStoresItsEffect) {
  if (!vxmtest::HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  // Conversions wait for the night the user allows them.
  const double now = vxm::OleNow();
  ASSERT_TRUE(CDBConfig::GetDB(false, false)->SetTranscodingHours(true, now + 2.0 / 24, now + 3.0 / 24));
  // An online radio (one MP3) on this machine; the song and the film with their streams.
  const std::string mp3 = vxmtest::ReadFile(Mp3In(Root() + "web/"));
  ASSERT_FALSE(mp3.empty());
  m_web = std::make_unique<vxmtest::CLoopbackHttpServer>([mp3](const std::string& path, const std::string&) {
    return vxmtest::CLoopbackHttpServer::Answer(path == "/radio.mp3" ? 200 : 404, path == "/radio.mp3" ? mp3 : "",
                                                "Content-Type: audio/mpeg\r\n");
  });
  for (const std::string& sql :
       {"INSERT INTO FileStreams (FileID,Type,Codec,Bitrate,Channels,Samplerate) VALUES(" + std::to_string(m_song) +
            ",10,'mp3',128000,2,44100)",
        "INSERT INTO FileStreams (FileID,Type,Codec,Width,Height,Bitrate) VALUES(" + std::to_string(m_film) +
            ",11,'h264',1920,1080,8000000)",
        "INSERT INTO FileStreams (FileID,Type,Codec,Bitrate,Channels,Samplerate) VALUES(" + std::to_string(m_film) +
            ",10,'aac',128000,2,48000)"})
    ASSERT_EQ(CDBFuncs::SQLExecute(Db().Handle(), sql.c_str()), SQLITE_DONE) << sql;
  // The disk folder takes MP3s.
  ASSERT_EQ(CDBFuncs::SQLExecute(Db().Handle(), ("UPDATE Folders SET FileExtensions='.mp3;' WHERE ID=" +
                                                 std::to_string(m_disk)).c_str()),
            SQLITE_DONE);
  ASSERT_NO_FATAL_FAILURE(StartWatched());
  for (const SCase& c : DialogOkCases()) Check(c, {}, {"check:"});
}

TEST_F(CCommandCoverageTest, EveryQuestionAndDialogAnsweredStoresItsEffect) {
  ASSERT_NO_FATAL_FAILURE(StartWatched());
  for (const SCase& c : OkCases()) Check(c, {}, {"check:"});  // the check marks are the table's
}

TEST_F(CCommandCoverageTest, EveryCommandHasItsOwnEffectOrIsDisabled) {
  const std::vector<SCase> cases = Cases();
  // Every entry of the command table has its case.
  std::set<int> covered;
  for (const SCase& c : cases) covered.insert(c.id);
  for (const CCommandSpec& spec : CCommandRegistry::Table())
    EXPECT_TRUE(covered.count(spec.firstId) || covered.count(spec.lastId)) << "no case for command " << spec.firstId;
  CProfile::WriteInt(QStringLiteral("Settings"), QStringLiteral("minimizeOnClose"), 1);
  ASSERT_NO_FATAL_FAILURE(StartWatched());
  for (const SCase& c : cases) Check(c);
}

TEST_F(CCommandCoverageTest, EveryContextMenuEntryHasItsCommandsEffect) {
  const std::vector<SCase> cases = Cases();
  ASSERT_NO_FATAL_FAILURE(StartWatched());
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
  CheckMenu(cases, "playlist's tree menu", C::kTreePlaylist, treeMenu);
  CheckMenu(cases, "disk folder's tree menu", C::kTreeDisk, treeMenu);
  CheckMenu(cases, "dynamic folder's tree menu", C::kTreeDynamic, treeMenu);
  CheckMenu(cases, "external playlist's tree menu", C::kTreeExternal, treeMenu);
  CheckMenu(cases, "item list's menu on a song", C::kListMusic, listMenu);
  CheckMenu(cases, "item list's menu on a film", C::kListVideo, listMenu);
  CheckMenu(cases, "item list's menu on a folder row", C::kListFolder, listMenu);
  CheckMenu(cases, "devices menu", C::kDevicesRow, [this] {
    const QPoint at = Devices()->Report()->visualRect(Devices()->Report()->model()->index(DenTvRow(), 1)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, Devices()->Report()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(Devices()->Report()->viewport(), &event);
  });
}

}  // namespace

#include "CommandCoverageTest.moc"
