// The Remote Player pane in the running manager (in process, offscreen),
// driven by clicks on its own buttons: gmediarender on a network of its own
// (reached through a second veth pair only) playing files of our server
// program, and the kit's fake renderer for the buttons' states and for a
// renderer without events. These run alone: they discover devices, which the
// rest of the suite announces from the shared addresses.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBDevice.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBStatement.h"
#include "core/db/SQLiteSetup.h"
#include "core/player/DBCtrlPoint.h"
#include "core/player/ThreadRemotePlayer.h"
#include "core/player/VXMMediaController.h"
#include "kit/LogManager.h"
#include "kit/Uuid.h"
#include "manager-ops/FakeMediaServer.h"
#include "manager-ops/FakeRenderer.h"
#include "manager/ManagerTestEnv.h"
#include "manager/player/VexmiraMediaPlayerDevicesView.h"
#include "manager/player/VexmiraMediaPlayerView.h"
#include "manager/shell/CommandIds.h"
#include "manager/shell/CommandRegistry.h"
#include "manager/shell/ControlRendererList.h"
#include "manager/shell/MainFrame.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Profile.h"
#include "manager/shell/SettingsKeys.h"
#include "manager/shell/StateButton.h"
#include "manager/shell/VexmiraMediaApp.h"
#include "manager/views/PlayerRecord.h"
#include "server/ServerProcess.h"
#include "support/MediaFixtures.h"
#include "support/NetNs.h"
#include "support/PeerNetwork.h"
#include "support/PeerProcess.h"
#include "support/ThreadTicks.h"

namespace cmd = vxm::cmd;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
constexpr int kServerPort = 54680;

class CRemotePlayerPaneTest : public CManagerTestEnv {
protected:
  void SetUp() override {
    CManagerTestEnv::SetUp();
    CSQLiteSetup::Initialize();
    CDBFuncs::ResetForTest();
  }
  void TearDown() override {
    m_renderer.reset();
    m_fakeRenderer.reset();
    m_fakeServer.reset();
    if (m_app) {
      EXPECT_EQ(m_app->ExitInstance(0), 0);
    }
    m_app.reset();
    if (m_server) {
      int status = 0;
      m_server->Stop(status);
    }
    m_server.reset();
    m_network.reset();
    CDBFuncs::ResetForTest();
    CLogManager::Instance().SetEnabled(true);
    CLogManager::Instance().Reset();
    CManagerTestEnv::TearDown();
  }

  // Spins the window's events until `done` or `limit`.
  static bool Spin(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    for (const auto end = Clock::now() + limit; Clock::now() < end;) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      if (done()) return true;
      std::this_thread::sleep_for(10ms);
    }
    QApplication::processEvents();
    return done();
  }

  // The manager with its Remote Player pane open (the View command), and the renderer's network when asked.
  void StartManager(bool peerNetwork) {
    if (peerNetwork) {
      m_network = std::make_unique<vxmtest::CPeerNetwork>();
      std::string error;
      ASSERT_TRUE(m_network->Open(error)) << error;
    }
    const std::string bin = Root() + "bin/";
    QDir().mkpath(QString::fromStdString(bin));
    const std::string devices = QFileInfo(VXM_MANAGER_EXE).absolutePath().toStdString() + "/VexmiraDevices.vxmx";
    ASSERT_TRUE(vxmtest::WriteFile(bin + "VexmiraDevices.vxmx", vxmtest::ReadFile(devices)));
    QDir().mkpath(QString::fromStdString(Root() + "config/VexmiraMedia"));
    ASSERT_TRUE(vxmtest::WriteFile(Root() + "config/VexmiraMedia/VexmiraMedia.ini", "[Settings]\nlogSetting=2\n"));
    m_app = std::make_unique<CVexmiraMediaApp>(QString::fromStdString(bin) + QStringLiteral("VexmiraMedia"));
    ASSERT_TRUE(m_app->InitInstance());
    m_app->MainFrame()->WelcomeHook = [] {};
    CDBConfig* config = CDBConfig::GetDB(false, false);
    ASSERT_TRUE(config && config->IsOpen());
    ASSERT_TRUE(config->SetServerNameAndPort("Vexmira Media", kServerPort));
    m_app->MainFrame()->Commands().Execute(cmd::kPaneRemotePlayer);
    ASSERT_TRUE(Spin([&] { return m_app->MainFrame()->Pane(CMainFrame::kPaneRemotePlayer)->isVisible(); }, 5s));
    ASSERT_NE(Renderers(), nullptr);
    ASSERT_NE(Playlist(), nullptr);
  }
  void StartServerProgram() {
    m_server = std::make_unique<servertest::CServerProcess>();
    ASSERT_TRUE(m_server->Start(Root() + "server.log"));
    ASSERT_TRUE(Spin([&] { return !m_app->MediaController()->GetMediaServers().empty(); }, 20s))
        << vxmtest::ReadFile(Root() + "server.log").substr(0, 3000);
  }
  // gmediarender on its own network, reached through vxm2 only.
  void StartGmediarender(const std::string& uuid, int port) {
    if (std::system("command -v gmediarender >/dev/null 2>&1") != 0) GTEST_SKIP() << "gmediarender is not installed";
    m_rendererLog = Root() + "gmediarender-" + std::to_string(port) + ".out";
    m_renderer = std::make_unique<vxmtest::CPeerProcess>();
    ASSERT_TRUE(m_renderer->Start(
        m_network->Inside({"gmediarender", "-I", vxmtest::CPeerNetwork::kLinkThere, "-p", std::to_string(port), "-f",
                           "Pane Renderer", "-u", uuid, "--gstout-audiopipe", "fakesink sync=true",
                           "--gstout-videosink", "fakesink", "--logfile", "stdout"}),
        m_rendererLog));
    ASSERT_TRUE(Spin([&] { return vxmtest::ReadFile(m_rendererLog).find("Ready for rendering") != std::string::npos; },
                     30s))
        << vxmtest::ReadFile(m_rendererLog);
  }
  // The fake renderer (and our "own" fake server on the configured port) on the namespace's addresses.
  // The renderer repeats its announcements every `rendererAlive`.
  void StartFakes(playertest::CFakeRenderer::Knobs knobs, std::chrono::milliseconds rendererAlive = 1000ms) {
    CDeviceHost::Options host;
    host.addresses = {vxmtest::kAddrA};
    host.port = kServerPort;
    host.ssdp.alive_interval = 1000ms;
    host.ssdp.max_mx = 1;
    m_fakeServer = std::make_unique<playertest::CFakeMediaServer>(host);
    ASSERT_EQ(m_fakeServer->Start(), KIT_SUCCESS);
    host.addresses = {vxmtest::kAddrB};
    host.port = 0;
    host.ssdp.alive_interval = rendererAlive;
    host.gena.initial_delay = 20ms;
    m_fakeRenderer = std::make_unique<playertest::CFakeRenderer>(host, std::move(knobs), "Fake Pane Renderer");
    ASSERT_EQ(m_fakeRenderer->Start(), KIT_SUCCESS);
    ASSERT_TRUE(Spin([&] { return !m_app->MediaController()->GetMediaServers().empty(); }, 20s));
  }

  // The fake renderer (with `knobs`) found and selected, the tones `a` and `b`
  // (a second each) in its queue; skipped without ffmpeg.
  void SelectFakeWithTones(playertest::CFakeRenderer::Knobs knobs, const char* a, const char* b, int64_t& first,
                           int64_t& second) {
    ASSERT_NO_FATAL_FAILURE(StartFakes(std::move(knobs)));
    const std::string uuid = m_fakeRenderer->uuid;
    ASSERT_TRUE(Spin([&] { return DeviceId(uuid) > 0; }, 30s)) << LastLines(40);
    first = AddTone(a, 1);
    second = AddTone(b, 1);
    if (!first || !second) GTEST_SKIP() << "ffmpeg could not make the tones";
    Queue(DeviceId(uuid), {first, second});
    ASSERT_NO_FATAL_FAILURE(SelectRenderer(uuid));
  }

  CVexmiraMediaPlayerDevicesView* Renderers() const {
    return dynamic_cast<CVexmiraMediaPlayerDevicesView*>(m_app->RendererView.data());
  }
  CVexmiraMediaPlayerView* Playlist() const { return dynamic_cast<CVexmiraMediaPlayerView*>(m_app->PlaylistView.data()); }
  int RendererRow(const std::string& uuid) const { return Renderers()->Model().FindRowByDeviceUUID(uuid); }
  int64_t DeviceId(const std::string& uuid) const {
    const int row = RendererRow(uuid);
    return row < 0 ? 0 : Renderers()->Model().Row(row).deviceId;
  }
  // Waits for the renderer's row in the pane and clicks it.
  void SelectRenderer(const std::string& uuid) {
    ASSERT_TRUE(Spin([&] { return RendererRow(uuid) >= 0; }, 30s)) << LastLines(40);
    QTableView* table = Renderers()->Table();
    const QModelIndex index = Renderers()->Model().index(RendererRow(uuid), 1);
    table->scrollTo(index);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(index).center());
    ASSERT_EQ(Renderers()->GetSelectedDevices(), std::vector<int64_t>{DeviceId(uuid)});
  }
  // Clicks the tool button of `action` once it is enabled, as a user waits
  // for a renderer that has just come back to be found again.
  static void Click(QAction* action) {
    ASSERT_NE(action, nullptr);
    QToolButton* button = nullptr;
    for (QObject* object : action->associatedObjects())
      if (auto* tool = qobject_cast<QToolButton*>(object); tool && tool->isVisible()) button = tool;
    ASSERT_NE(button, nullptr) << action->text().toStdString();
    ASSERT_TRUE(Spin([button] { return button->isEnabled(); }, 30s)) << action->text().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
  }
  void ClickPane(int id) {
    CStateButton* state = Renderers()->Actions().Button(id);
    Click(state ? state->Action() : Renderers()->Actions().Find(id));
  }
  // The status the playlist shows for `fileId` (-1: no row).
  int Shown(int64_t fileId) const {
    const int row = Playlist()->Model().FindRowByFileID(fileId);
    return row < 0 ? -1 : Playlist()->Model().Record(row).FileStatus();
  }
  CThreadRemotePlayer* Player(int64_t device) const { return m_app->GetThreadRemotePlayer(device); }
  // Remote Player > Refresh in the main window's menu bar.
  void Refresh() {
    QAction* refresh = nullptr;
    for (QAction* top : m_app->MainFrame()->menuBar()->actions()) {
      if (!top->menu()) continue;
      Q_EMIT top->menu()->aboutToShow();
      for (QAction* action : top->menu()->actions())
        if (action->property(CCommandRegistry::kIdProperty).toInt() == cmd::kPlayerRefresh) refresh = action;
    }
    ASSERT_NE(refresh, nullptr);
    ASSERT_TRUE(refresh->isEnabled());
    refresh->trigger();
  }
  // The entries of the main window's Play To Device list as it opens.
  std::vector<std::string> PlayToDevice() const {
    CControlRendererList* list = m_app->MainFrame()->RendererList();
    QMenu* menu = nullptr;
    for (QObject* holder : list ? list->Placeholder()->associatedObjects() : QList<QObject*>())
      if (!menu) menu = qobject_cast<QMenu*>(holder);
    if (!menu) return {};
    Q_EMIT menu->aboutToShow();
    std::vector<std::string> entries;
    for (QAction* item : list->Items())
      entries.push_back(item->text().replace(QStringLiteral("&&"), QStringLiteral("&")).toStdString());
    return entries;
  }

  // A stereo 48 kHz WAV tone of `seconds` in the library; its file ID.
  int64_t AddTone(const std::string& name, int seconds) {
    const std::string length = std::to_string(seconds);
    const std::string path = vxmtest::MakeWithFfmpeg(
        {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=" + length, "-ac", "2", "-c:a",
         "pcm_s16le"},
        Root(), name);
    CDB* db = CDB::GetDB(false);
    if (path.empty() || !db) return 0;
    CDBStatement file(db->Handle(),
                      "INSERT INTO Files (Type,Path,FileName,Title,SortTitle,FileSize,Duration,Bitrate,PlayCount,"
                      "DateAdded,DateCreated,DateModified) VALUES(10,?1,?2,?2,?2,?3,?4,1536000,0,0.0,0.0,0.0)");
    file.BindText(1, path);
    file.BindText(2, name);
    file.BindInt64(3, static_cast<int64_t>(std::filesystem::file_size(path)));
    file.BindInt64(4, seconds * 1000000LL);
    if (file.Step() != SQLITE_DONE) return 0;
    const int64_t id = sqlite3_last_insert_rowid(db->Handle());
    const std::string text = std::to_string(id);
    const std::vector<std::string> rows = {
        "INSERT INTO FileStreams (FileID,Type,Codec,Bitrate,Channels,Samplerate,SampleFormat) VALUES(" + text +
            ",10,'pcm_s16le',1536000,2,48000,1)",
        "INSERT INTO Metadata (DataType,Data) SELECT 23,'wav' WHERE NOT EXISTS "
        "(SELECT 1 FROM Metadata WHERE DataType=23 AND Data='wav')",
        "INSERT INTO Metadata (DataType,Data) SELECT 2,'wav' WHERE NOT EXISTS "
        "(SELECT 1 FROM Metadata WHERE DataType=2 AND Data='wav')",
        "INSERT INTO MetadataToFiles SELECT ID," + text + " FROM Metadata WHERE Data='wav' AND DataType IN (2,23)",
        "INSERT INTO FilesToFolders VALUES(" + text + ",1)"};
    for (const std::string& sql : rows)
      if (CDBFuncs::SQLExecute(db->Handle(), sql.c_str()) != SQLITE_DONE) return 0;
    return id;
  }
  void Queue(int64_t device, std::initializer_list<int64_t> files) {
    CDB* db = CDB::GetDB(false);
    int order = 1;
    for (int64_t file : files) ASSERT_TRUE(db->AddRemotePlayerFile(file, device, order++));
  }
  bool Logged(const std::string& text) const { return LogCount(text) > 0; }
  // What the server program logged (it runs with the expanded log).
  std::string ServerLog() const {
    std::string text;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(DataHome() + "VexmiraMedia/Logs/", error))
      if (entry.path().filename().string().rfind("VexmiraMediaServerLog_", 0) == 0)
        text += vxmtest::ReadFile(entry.path().string());
    return text;
  }
  std::string LastLines(size_t count) {
    const auto records = Log().Records();
    std::string text;
    for (size_t i = records.size() > count ? records.size() - count : 0; i < records.size(); ++i)
      text += records[i].message.substr(0, 300) + "\n";
    return text;
  }
  size_t PlayerRecords() {
    size_t count = 0;
    for (const CLogRecord& record : Log().Records()) count += record.function.rfind("CThreadRemotePlayer::", 0) == 0;
    return count;
  }
  int ErrorsShown(int instruction) const {
    int count = 0;
    for (const CPromptRequest& request : Prompt.Requests) count += request.mainInstruction == CMsg(instruction).Text();
    return count;
  }

  std::unique_ptr<vxmtest::CPeerNetwork> m_network;
  std::unique_ptr<CVexmiraMediaApp> m_app;
  std::unique_ptr<servertest::CServerProcess> m_server;
  std::unique_ptr<vxmtest::CPeerProcess> m_renderer;
  std::string m_rendererLog;
  std::unique_ptr<playertest::CFakeMediaServer> m_fakeServer;
  std::unique_ptr<playertest::CFakeRenderer> m_fakeRenderer;
};

// Looping off and Play in the pane: two songs play, fetched from our server
// on the renderer's own network, and the queue ends; the player thread then
// rests: no CPU over 5 s, no rows written, no log lines.
TEST_F(CRemotePlayerPaneTest, AQueueWithoutLoopingEndsAndThePlayerRests) {
  ASSERT_NO_FATAL_FAILURE(StartManager(true));
  const int64_t first = AddTone("first.wav", 2), second = AddTone("second.wav", 2);
  if (!first || !second) GTEST_SKIP() << "ffmpeg could not make the tones";
  ASSERT_NO_FATAL_FAILURE(StartServerProgram());
  const std::string uuid = CUuid::Generate();
  ASSERT_NO_FATAL_FAILURE(StartGmediarender(uuid, 49720));
  ASSERT_TRUE(Spin([&] { return DeviceId(uuid) > 0; }, 30s)) << LastLines(40);
  Queue(DeviceId(uuid), {first, second});
  ASSERT_NO_FATAL_FAILURE(SelectRenderer(uuid));
  ASSERT_EQ(Playlist()->Model().rowCount(), 2);

  Click(Playlist()->Actions().Find(cmd::kLoopPlayback));
  EXPECT_EQ(CProfile::GetInt(QString::fromLatin1(vxm::settings::kSection),
                             QString::fromLatin1(vxm::settings::kLoopRemotePlayerPlayback.key), 1),
            0);
  ClickPane(cmd::kPlayerPlay);
  ASSERT_TRUE(Spin([&] { return Shown(first) == 2; }, 15s)) << LastLines(60) << vxmtest::ReadFile(m_rendererLog);
  ASSERT_TRUE(Spin([&] { return Shown(second) == 2; }, 15s)) << LastLines(60);
  ASSERT_TRUE(Spin([&] { return Logged("Not looping: " + std::to_string(second)) && Shown(second) == 0; }, 15s))
      << LastLines(60);
  CThreadRemotePlayer* player = Player(DeviceId(uuid));
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->CurrentFile(), 0);

  // Fetched from our device on the renderer's network; the first card's port refuses that renderer.
  const std::string here = std::string(vxmtest::CPeerNetwork::kAddrHere);
  EXPECT_TRUE(Logged("Using server: Vexmira Media (" + here + ")")) << LastLines(80);
  const std::string serverLog = ServerLog();
  EXPECT_NE(serverLog.find("Checking local IP: " + here + ", remote IP: " + vxmtest::CPeerNetwork::kAddrThere),
            std::string::npos);
  std::string uri;
  for (const CLogRecord& record : Log().Records())
    if (record.message.rfind("\tResource[0].uri: http://" + here, 0) == 0) uri = record.message.substr(18);
  ASSERT_FALSE(uri.empty());
  const std::string path = uri.substr(uri.find('/', 7));
  std::string curl = "curl -s -o /dev/null --max-time 10 -w '%{http_code}' 'http://" + std::string(vxmtest::kAddrA) +
                     ":" + std::to_string(kServerPort) + path + "'";
  std::string inside;
  for (const std::string& word : m_network->Inside({})) inside += word + " ";
  EXPECT_EQ(vxmtest::CommandOutput(inside + curl), "500");
  EXPECT_NE(ServerLog().find("Wrong subnet: " + std::string(vxmtest::kAddrA)), std::string::npos);
  EXPECT_EQ(vxmtest::CommandOutput(inside + "curl -s -o /dev/null --max-time 10 -w '%{http_code}' '" + uri + "'"),
            "200");

  // At rest: no CPU, no rows, no log lines, no signals to the pane.
  CDB* db = CDB::GetDB(false);
  for (const char* sql : {"CREATE TABLE TestWrites(n INTEGER)", "INSERT INTO TestWrites VALUES(0)",
                          "CREATE TRIGGER TestCountWrites AFTER UPDATE ON RemotePlayerFiles "
                          "BEGIN UPDATE TestWrites SET n=n+1; END"})
    ASSERT_EQ(CDBFuncs::SQLExecute(db->Handle(), sql), SQLITE_DONE) << sql;
  Spin([] { return false; }, 300ms);
  const long ticks = vxmtest::ThreadTicks(CThreadRemotePlayer::kThreadName);
  const size_t records = PlayerRecords();
  ASSERT_GE(ticks, 0);
  Spin([] { return false; }, 5s);
  const double percent = 100.0 * static_cast<double>(vxmtest::ThreadTicks(CThreadRemotePlayer::kThreadName) - ticks) /
                         static_cast<double>(sysconf(_SC_CLK_TCK)) / 5.0;
  std::printf("player thread CPU at rest: %.2f %% of a core over 5 s\n", percent);
  EXPECT_LT(percent, 1.0);
  EXPECT_EQ(PlayerRecords(), records) << LastLines(20);
  CDBStatement writes(db->Handle(), "SELECT n FROM TestWrites");
  ASSERT_EQ(writes.Step(), SQLITE_ROW);
  EXPECT_EQ(writes.ColumnInt(0), 0);
  EXPECT_EQ(ErrorsShown(599), 0);
}

// A renderer killed mid-queue: within 5 s the entry stops and the user is
// told; restarted on a new port it plays again from the pane, with no
// restart of the manager.
TEST_F(CRemotePlayerPaneTest, AKilledRendererStopsTheQueueAndPlaysAgainOnANewPort) {
  ASSERT_NO_FATAL_FAILURE(StartManager(true));
  const int64_t first = AddTone("long.wav", 30), second = AddTone("longer.wav", 30);
  if (!first || !second) GTEST_SKIP() << "ffmpeg could not make the tones";
  ASSERT_NO_FATAL_FAILURE(StartServerProgram());
  const std::string uuid = CUuid::Generate();
  ASSERT_NO_FATAL_FAILURE(StartGmediarender(uuid, 49721));
  ASSERT_TRUE(Spin([&] { return DeviceId(uuid) > 0; }, 30s)) << LastLines(40);
  const int64_t device = DeviceId(uuid);
  Queue(device, {first, second});
  ASSERT_NO_FATAL_FAILURE(SelectRenderer(uuid));
  ClickPane(cmd::kPlayerPlay);
  ASSERT_TRUE(Spin([&] { return Shown(first) == 2; }, 15s)) << LastLines(60);
  Spin([] { return false; }, 1s);

  m_renderer->Kill();
  const auto killed = Clock::now();
  ASSERT_TRUE(Spin([&] { return Shown(first) == 0 && ErrorsShown(599) == 1; }, 10s)) << LastLines(60);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - killed);
  std::printf("the queue stopped %lld ms after the renderer was killed\n", static_cast<long long>(took.count()));
  EXPECT_LT(took, 5s);
  EXPECT_TRUE(Logged("Renderer left the network, playback stopped: " + uuid));
  EXPECT_EQ(Player(device)->CurrentFile(), 0);
  CDBStatement playing(CDB::GetDB(false)->Handle(), "SELECT COUNT(*) FROM RemotePlayerFiles WHERE FileStatus=2");
  ASSERT_EQ(playing.Step(), SQLITE_ROW);
  EXPECT_EQ(playing.ColumnInt(0), 0);

  // Back on another port: the same player plays it.
  CThreadRemotePlayer* before = Player(device);
  ASSERT_NO_FATAL_FAILURE(StartGmediarender(uuid, 49722));
  ASSERT_NO_FATAL_FAILURE(SelectRenderer(uuid));
  EXPECT_EQ(Player(device), before);
  ClickPane(cmd::kPlayerPlay);
  ASSERT_TRUE(Spin([&] { return Shown(first) == 2; }, 15s)) << LastLines(60) << vxmtest::ReadFile(m_rendererLog);
  CUpnpDeviceRef renderer;
  ASSERT_EQ(m_app->MediaController()->FindRenderer(uuid, renderer), KIT_SUCCESS);
  EXPECT_NE(renderer->description_url.find(":49722/"), std::string::npos) << renderer->description_url;
}

// The pane's Play, Pause and Mute buttons show what the renderer's state
// calls for and send that command.
TEST_F(CRemotePlayerPaneTest, PaneButtonsFollowAndSendTheRenderersState) {
  VXM_REQUIRE_NETNS();
  ASSERT_NO_FATAL_FAILURE(StartManager(false));
  ASSERT_NO_FATAL_FAILURE(StartFakes({}));
  const std::string uuid = m_fakeRenderer->uuid;
  ASSERT_TRUE(Spin([&] { return DeviceId(uuid) > 0; }, 30s)) << LastLines(40);
  const int64_t file = AddTone("tone.wav", 1);
  if (!file) GTEST_SKIP() << "ffmpeg could not make the tone";
  Queue(DeviceId(uuid), {file});
  ASSERT_NO_FATAL_FAILURE(SelectRenderer(uuid));
  CThreadRemotePlayer* player = Player(DeviceId(uuid));
  ASSERT_NE(player, nullptr);
  const struct {
    const char* state;
    int number;
    int play;      // the play button's command
    int pause;     // the pause button's command, 0: disabled
    int clicked;   // the button clicked
    std::vector<std::string> sent;
  } kCases[] = {
      {"PLAYING", 2, cmd::kPlayerStop, cmd::kPlayerPause, cmd::kPlayerPlay, {"Stop"}},
      {"PLAYING", 2, cmd::kPlayerStop, cmd::kPlayerPause, cmd::kPlayerPause, {"Pause"}},
      {"PAUSED_PLAYBACK", 4, cmd::kPlayerStop, cmd::kPlayerResume, cmd::kPlayerPause, {"Play"}},
      {"NO_MEDIA_PRESENT", 5, cmd::kPlayerPlay, 0, 0, {}},
      {"STOPPED", 1, cmd::kPlayerPlay, 0, cmd::kPlayerPlay, {"SetAVTransportURI", "Play"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.state) + " " + std::to_string(c.clicked));
    m_fakeRenderer->SetTransport("TransportState", c.state);
    CStateButton* play = Renderers()->Actions().Button(cmd::kPlayerPlay);
    CStateButton* pause = Renderers()->Actions().Button(cmd::kPlayerPause);
    // The buttons follow at the pane's next update, after the player's state.
    ASSERT_TRUE(Spin(
        [&] {
          return player->GetTransportState() == c.number && play->CommandId() == c.play &&
                 pause->Action()->isEnabled() == (c.pause != 0) && (!c.pause || pause->CommandId() == c.pause);
        },
        5s));
    EXPECT_EQ(pause->Action()->isEnabled(), c.pause != 0);
    if (c.pause) {
      EXPECT_EQ(pause->CommandId(), c.pause);
    }
    EXPECT_TRUE(play->Action()->isEnabled());
    if (!c.clicked) continue;
    const size_t before = m_fakeRenderer->Received().size();
    ClickPane(c.clicked);
    ASSERT_TRUE(Spin(
        [&] {
          const auto received = m_fakeRenderer->Received();
          std::vector<std::string> sent(received.begin() + static_cast<long>(before), received.end());
          std::erase_if(sent, [](const std::string& a) { return a.rfind("Get", 0) == 0; });
          return sent == c.sent;
        },
        10s))
        << LastLines(30);
    Spin([] { return false; }, 300ms);
  }
  // Playing now: the play button stops it.
  ASSERT_TRUE(Spin([&] { return Renderers()->Actions().Button(cmd::kPlayerPlay)->CommandId() == cmd::kPlayerStop; }, 5s));
  const int stops = m_fakeRenderer->Count("Stop");
  ClickPane(cmd::kPlayerPlay);
  EXPECT_TRUE(Spin([&] { return m_fakeRenderer->Count("Stop") == stops + 1; }, 5s));
  const struct {
    const char* value;
    int face;
    const char* sent;
  } kMutes[] = {{"0", cmd::kPlayerMute, "SetMute 1"}, {"true", cmd::kPlayerUnmute, "SetMute 0"},
                {"false", cmd::kPlayerMute, "SetMute 1"}, {"1", cmd::kPlayerUnmute, "SetMute 0"}};
  for (const auto& m : kMutes) {
    SCOPED_TRACE(m.value);
    m_fakeRenderer->SetMute(m.value);
    CStateButton* mute = Renderers()->Actions().Button(cmd::kPlayerMute);
    ASSERT_TRUE(Spin([&] { return mute->CommandId() == m.face && mute->Action()->isEnabled(); }, 5s));
    const int sent = m_fakeRenderer->Count(m.sent);
    ClickPane(cmd::kPlayerMute);
    EXPECT_TRUE(Spin([&] { return m_fakeRenderer->Count(m.sent) == sent + 1; }, 5s));
  }
}

// A renderer that takes its time to play (it stays TRANSITIONING): a double
// click on another playlist row and then Mute, each given while a start
// waits, act within a second; the player thread waits meanwhile, it does not spin.
TEST_F(CRemotePlayerPaneTest, CommandsGivenWhileAStartWaitsActAtOnceWithoutSpinning) {
  VXM_REQUIRE_NETNS();
  ASSERT_NO_FATAL_FAILURE(StartManager(false));
  playertest::CFakeRenderer::Knobs knobs;
  knobs.playState = "TRANSITIONING";
  int64_t first = 0, second = 0;
  ASSERT_NO_FATAL_FAILURE(SelectFakeWithTones(knobs, "slow1.wav", "slow2.wav", first, second));
  if (IsSkipped()) return;
  ClickPane(cmd::kPlayerPlay);
  ASSERT_TRUE(Spin([&] { return m_fakeRenderer->Count("Play") == 1; }, 10s)) << LastLines(30);
  Spin([] { return false; }, 300ms);  // the start now waits for PLAYING
  const long ticks = vxmtest::ThreadTicks(CThreadRemotePlayer::kThreadName);
  ASSERT_GE(ticks, 0);
  const auto began = Clock::now();

  const struct {
    const char* what;
    std::function<void()> give;
    std::function<bool()> acted;
  } kCommands[] = {
      {"double click on the second row",
       [&] {
         QTableView* table = Playlist()->Table();
         const QModelIndex index = Playlist()->Model().index(Playlist()->Model().FindRowByFileID(second), 1);
         // A person's double click: press and release, then the second press.
         QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(index).center());
         QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(index).center());
       },
       [&] { return m_fakeRenderer->Count("Play") == 2; }},
      {"Mute", [&] { ClickPane(cmd::kPlayerMute); }, [&] { return m_fakeRenderer->Count("SetMute 1") == 1; }},
  };
  for (const auto& command : kCommands) {
    SCOPED_TRACE(command.what);
    Spin([] { return false; }, 300ms);
    const auto given = Clock::now();
    command.give();
    ASSERT_TRUE(Spin(command.acted, 5s)) << LastLines(30);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - given);
    std::printf("%s acted after %lld ms\n", command.what, static_cast<long long>(took.count()));
    EXPECT_LT(took, 1s);
  }
  Spin([] { return false; }, 1s);
  const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
  const double percent = 100.0 * static_cast<double>(vxmtest::ThreadTicks(CThreadRemotePlayer::kThreadName) - ticks) /
                         static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
  std::printf("player thread CPU while starts waited: %.1f %% of a core over %.1f s\n", percent, seconds);
  EXPECT_LT(percent, 20.0);
}

// A renderer the manager lost sight of (it announces itself once a minute):
// Remote Player > Refresh in the main window searches at once, and the
// renderer is listed again within seconds.
TEST_F(CRemotePlayerPaneTest, RefreshSearchesAtOnceAndARendererThatCameBackIsListed) {
  VXM_REQUIRE_NETNS();
  ASSERT_NO_FATAL_FAILURE(StartManager(false));
  ASSERT_NO_FATAL_FAILURE(StartFakes({}, 60s));
  const std::string uuid = m_fakeRenderer->uuid;
  ASSERT_TRUE(Spin([&] { return RendererRow(uuid) >= 0; }, 30s)) << LastLines(40);
  m_app->ControlPoint()->RemoveDeviceByUUID(uuid);
  ASSERT_TRUE(Spin([&] { return RendererRow(uuid) < 0; }, 5s));
  const auto chosen = Clock::now();
  ASSERT_NO_FATAL_FAILURE(Refresh());
  ASSERT_TRUE(Spin([&] { return RendererRow(uuid) >= 0; }, 10s)) << LastLines(40);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - chosen);
  std::printf("listed again %lld ms after Refresh\n", static_cast<long long>(took.count()));
  EXPECT_LT(took, 8s);  // the search's MX and a description read
}

// A renderer that moved to another network (killed, then the same UUID
// announced from the other network's address): the main window's Play To
// Device list offers it at its new address within seconds, not the dead one.
TEST_F(CRemotePlayerPaneTest, PlayToDeviceFollowsARendererThatMovedToAnotherNetwork) {
  ASSERT_NO_FATAL_FAILURE(StartManager(true));
  if (std::system("command -v gmediarender >/dev/null 2>&1") != 0) GTEST_SKIP() << "gmediarender is not installed";
  const std::string uuid = CUuid::Generate();
  const std::string log = Root() + "gmediarender-first.out";
  auto first = std::make_unique<vxmtest::CPeerProcess>();
  ASSERT_TRUE(first->Start({"gmediarender", "-I", vxmtest::kVethB, "-p", "49725", "-f", "Pane Renderer", "-u", uuid,
                            "--gstout-audiopipe", "fakesink", "--gstout-videosink", "fakesink", "--logfile", "stdout"},
                           log));
  const std::string before = "Pane Renderer (" + std::string(vxmtest::kAddrB) + ")";
  const std::string after = "Pane Renderer (" + std::string(vxmtest::CPeerNetwork::kAddrThere) + ")";
  ASSERT_TRUE(Spin([&] { return vxmtest::ReadFile(log).find("Ready for rendering") != std::string::npos; }, 30s));
  Refresh();
  ASSERT_TRUE(Spin([&] { return PlayToDevice() == std::vector<std::string>{before}; }, 30s)) << LastLines(30);
  first->Kill();
  ASSERT_NO_FATAL_FAILURE(StartGmediarender(uuid, 49726));
  const auto started = Clock::now();
  Refresh();
  EXPECT_TRUE(Spin([&] { return PlayToDevice() == std::vector<std::string>{after}; }, 20s))
      << (PlayToDevice().empty() ? "<none>" : PlayToDevice().front()) << "\n" << LastLines(30);
  std::printf("listed at its new address %lld ms after it announced itself there\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count()));
}

// A renderer that sends no events is followed by polling at a modest rate:
// its two entries play in turn and the queue ends; a goodbye mid-queue stops
// it within 5 s and says so.
TEST_F(CRemotePlayerPaneTest, ARendererWithoutEventsIsFollowedByPolling) {
  VXM_REQUIRE_NETNS();
  ASSERT_NO_FATAL_FAILURE(StartManager(false));
  playertest::CFakeRenderer::Knobs knobs;
  knobs.events = false;
  knobs.playFor = 2500ms;
  int64_t first = 0, second = 0;
  ASSERT_NO_FATAL_FAILURE(SelectFakeWithTones(knobs, "one.wav", "two.wav", first, second));
  if (IsSkipped()) return;
  const std::string uuid = m_fakeRenderer->uuid;
  Click(Playlist()->Actions().Find(cmd::kLoopPlayback));
  const auto started = Clock::now();
  ClickPane(cmd::kPlayerPlay);
  ASSERT_TRUE(Spin([&] { return Shown(first) == 2; }, 10s)) << LastLines(40);
  ASSERT_TRUE(Spin([&] { return Shown(second) == 2; }, 15s)) << LastLines(40);
  ASSERT_TRUE(Spin([&] { return Logged("Not looping: " + std::to_string(second)); }, 15s)) << LastLines(40);
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  const int polls = m_fakeRenderer->Count("GetTransportInfo");
  std::printf("%d polls in %.1f s\n", polls, seconds);
  EXPECT_GT(polls, 2);
  EXPECT_LE(polls, static_cast<int>(seconds) + 3);  // at most one a second
  const int sent = m_fakeRenderer->actions;
  Spin([] { return false; }, 2s);
  EXPECT_EQ(m_fakeRenderer->actions, sent);  // at rest: no polls

  ClickPane(cmd::kPlayerPlay);
  ASSERT_TRUE(Spin([&] { return Shown(first) == 2; }, 10s)) << LastLines(40);
  const auto left = Clock::now();
  m_fakeRenderer.reset();  // its goodbye
  ASSERT_TRUE(Spin([&] { return Shown(first) == 0 && ErrorsShown(599) == 1; }, 10s)) << LastLines(40);
  EXPECT_LT(Clock::now() - left, 5s);
  EXPECT_TRUE(Spin([&] { return RendererRow(uuid) < 0; }, 5s));
}

}  // namespace
