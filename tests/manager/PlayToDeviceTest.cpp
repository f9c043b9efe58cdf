// Play To Device in the running manager, chosen from the menu bar for a file
// row of the list: a renderer (gmediarender) on a network where our server
// has no address is told so, and gets no URL of another network; a renderer
// (the kit's) chosen before its player started, after its row was deleted
// and after it left the network is told each time why nothing plays.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QDir>

#include "core/db/DBConfig.h"
#include "core/db/DBDevice.h"
#include "core/player/VXMMediaController.h"
#include "kit/LogManager.h"
#include "kit/Uuid.h"
#include "manager-ops/FakeMediaServer.h"
#include "manager-ops/FakeRenderer.h"
#include "manager/RunningManagerEnv.h"
#include "manager/shell/CommandIds.h"
#include "manager/shell/ControlRendererList.h"
#include "manager/shell/Msg.h"
#include "support/NetNs.h"
#include "support/PeerNetwork.h"
#include "support/PeerProcess.h"

namespace {

using namespace std::chrono_literals;
constexpr int kServerPort = 54690;

class CPlayToDeviceTest : public CRunningManagerEnv {
protected:
  void TearDown() override {
    CRunningManagerEnv::TearDown();
    m_fake.reset();
    m_renderer.reset();
    m_server.reset();
    m_network.reset();
  }
  // gmediarender on a network of its own, reached through vxm2 only.
  void StartRenderer(const std::string& uuid) {
    if (std::system("command -v gmediarender >/dev/null 2>&1") != 0) GTEST_SKIP() << "gmediarender is not installed";
    m_network = std::make_unique<vxmtest::CPeerNetwork>();
    std::string error;
    ASSERT_TRUE(m_network->Open(error)) << error;
    const std::string log = Root() + "gmediarender.out";
    m_renderer = std::make_unique<vxmtest::CPeerProcess>();
    ASSERT_TRUE(m_renderer->Start(
        m_network->Inside({"gmediarender", "-I", vxmtest::CPeerNetwork::kLinkThere, "-p", "49730", "-f",
                           "Far Renderer", "-u", uuid, "--gstout-audiopipe", "fakesink", "--gstout-videosink",
                           "fakesink", "--logfile", "stdout"}),
        log));
    ASSERT_TRUE(WaitUntil([&] { return vxmtest::ReadFile(log).find("Ready for rendering") != std::string::npos; },
                          30000));
  }
  bool Logged(const std::string& text) const { return LogCount(text) > 0; }
  // Our media server on the first address, at the configured port.
  void StartServer() {
    ASSERT_TRUE(CDBConfig::GetDB(false, false)->SetServerNameAndPort("Vexmira Media", kServerPort));
    CDeviceHost::Options host;
    host.addresses = {vxmtest::kAddrA};
    host.port = kServerPort;
    host.ssdp.alive_interval = 1000ms;
    m_server = std::make_unique<playertest::CFakeMediaServer>(host);
    ASSERT_EQ(m_server->Start(), KIT_SUCCESS);
  }
  // The folder of one song shown in the running manager, the song's row selected.
  void SelectSong(int64_t folder) {
    ASSERT_NO_FATAL_FAILURE(ClickFolder(folder));
    ASSERT_TRUE(WaitUntil([&] { return List().RowCount() == 1; }));
    ClickRow(0);
  }
  // The prompt's instruction and content since `from`, a line each.
  std::string Asked(size_t from) const {
    std::string text;
    for (size_t i = from; i < Prompt.Requests.size(); ++i)
      text += (Prompt.Requests[i].mainInstruction + QStringLiteral(" | ") + Prompt.Requests[i].content).toStdString() +
              "\n";
    return text;
  }

  std::unique_ptr<vxmtest::CPeerNetwork> m_network;
  std::unique_ptr<vxmtest::CPeerProcess> m_renderer;
  std::unique_ptr<playertest::CFakeMediaServer> m_server;  // ours, on the first card's network only
  std::unique_ptr<playertest::CFakeRenderer> m_fake;
};

TEST_F(CPlayToDeviceTest, ARendererWhereTheServerHasNoAddressIsToldSo) {
  VXM_REQUIRE_NETNS();
  const std::string uuid = CUuid::Generate();
  ASSERT_NO_FATAL_FAILURE(StartRenderer(uuid));
  if (IsSkipped()) return;
  ASSERT_NO_FATAL_FAILURE(StartServer());
  const int64_t music = Db().GetFolderIDBySubtype(3);
  const int64_t folder = Folder(32, music, "Songs", 4, Root() + "songs/");
  const int64_t song = File("Song", folder);
  // The manager logs what it does (Options > Advanced), as the remote player's lines tell.
  QDir().mkpath(QString::fromStdString(Root() + "config/VexmiraMedia"));
  ASSERT_TRUE(vxmtest::WriteFile(Root() + "config/VexmiraMedia/VexmiraMedia.ini", "[Settings]\nlogSetting=2\n"));
  Start();
  // The Remote Player pane opened, as its players start with it.
  if (!Window().Pane(CMainFrame::kPaneRemotePlayer)->isVisible()) {
    ASSERT_TRUE(ChooseFromMenuBar(vxm::cmd::kPaneRemotePlayer));
  }
  CVXMMediaController* controller = App().MediaController();
  ASSERT_TRUE(WaitUntil(
      [&] {
        std::vector<CUpnpDeviceRef> renderers;
        controller->GetMediaRenderers(renderers);
        const int64_t device = CDBConfig::GetDB(false, false)->GetDeviceIDByUUID(uuid);
        return renderers.size() == 1 && !controller->GetMediaServers().empty() && device > 0 &&
               App().GetThreadRemotePlayer(device) != nullptr;
      },
      30000));

  ASSERT_NO_FATAL_FAILURE(ClickFolder(folder));
  ASSERT_TRUE(WaitUntil([&] { return List().RowCount() == 1; }));
  ClickRow(0);
  ASSERT_TRUE(ChooseFromMenuBar(vxm::cmd::kFirstRenderer));
  ASSERT_TRUE(WaitUntil([&] { return !Prompt.Requests.empty(); }, 30000));
  EXPECT_EQ(Prompt.Requests[0].mainInstruction, QStringLiteral("No server address on the renderer's network!"));
  EXPECT_TRUE(Prompt.Requests[0].content.startsWith(QStringLiteral("The renderer is on a network where")))
      << Prompt.Requests[0].content.toStdString();
  EXPECT_TRUE(Logged(std::string("No server address on the renderer's network: ") +
                     vxmtest::CPeerNetwork::kAddrThere));
  EXPECT_FALSE(Logged("Using server:"));
  // The file is queued for the renderer, not playing.
  EXPECT_EQ(Number("SELECT COUNT(*) FROM RemotePlayerFiles WHERE FileID=" + std::to_string(song)), 1);
  EXPECT_EQ(Number("SELECT COUNT(*) FROM RemotePlayerFiles WHERE FileStatus=2"), 0);
}

// Each reason the renderer cannot be played to, with the song's row selected
// and Play To Device chosen: the renderer chosen the moment it appeared, while
// its device row is known by its address only (the server recorded the TV as
// a client) and the row cannot take its UUID yet (the server program is
// writing the configuration database); then once its row has it, but before
// the window started its player; and after it left the network while the
// menu was open.
TEST_F(CPlayToDeviceTest, ARendererThatCannotPlayYetOrHasGoneIsToldWhy) {
  VXM_REQUIRE_NETNS();
  ASSERT_NO_FATAL_FAILURE(StartServer());
  const int64_t folder = Folder(32, Db().GetFolderIDBySubtype(3), "Songs", 4, Root() + "songs/");
  const int64_t song = File("Song", folder);
  CDBConfig& config = *CDBConfig::GetDB(false, false);
  CDBDevice client;
  client.IPAddress = vxmtest::kAddrB;
  client.DeviceFriendlyName = "Den TV";
  client.DeviceDefinition = "0";
  ASSERT_GT(config.AddDevice(client), 0);
  Start();
  ASSERT_NO_FATAL_FAILURE(SelectSong(folder));
  CVXMMediaController& controller = *App().MediaController();
  const auto listed = [&] {
    std::vector<CUpnpDeviceRef> renderers;
    controller.GetMediaRenderers(renderers);
    return renderers.size() == 1;
  };
  const QString cannot = FormatMsg(45907, {QStringLiteral("Fake Renderer")});
  size_t asked = Prompt.Requests.size();
  const auto choose = [&] {
    asked = Prompt.Requests.size();
    EXPECT_TRUE(ChooseFromMenuBar(vxm::cmd::kFirstRenderer));
  };

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(sqlite3_db_filename(config.Handle(), "main"), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  CDeviceHost::Options host;
  host.addresses = {vxmtest::kAddrB};
  host.ssdp.alive_interval = 1000ms;
  m_fake = std::make_unique<playertest::CFakeRenderer>(host, playertest::CFakeRenderer::Knobs{}, "Fake Renderer");
  ASSERT_EQ(m_fake->Start(), KIT_SUCCESS);
  const bool found = WaitUntil(listed, 20000);
  if (found) choose();
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  ASSERT_TRUE(found);
  EXPECT_EQ(Asked(asked), (cannot + QStringLiteral(" | ") + CMsg(45909).Text()).toStdString() + "\n");

  // Its row takes the UUID on the control point's thread; the window has not had the news yet.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline && config.GetDeviceIDByUUID(m_fake->uuid) <= 0)
    std::this_thread::sleep_for(20ms);
  const int64_t device = config.GetDeviceIDByUUID(m_fake->uuid);
  ASSERT_GT(device, 0);
  ASSERT_EQ(App().GetThreadRemotePlayer(device), nullptr);
  choose();
  EXPECT_EQ(Asked(asked), (cannot + QStringLiteral(" | ") + CMsg(45908).Text()).toStdString() + "\n");

  // The menu shows the renderer, whose player has started; it leaves the
  // network before the user's click.
  ASSERT_TRUE(WaitUntil([&] { return App().GetThreadRemotePlayer(device) != nullptr; }));
  CControlRendererList& entries = *Window().RendererList();
  Q_EMIT qobject_cast<QMenu*>(entries.parent())->aboutToShow();
  ASSERT_EQ(entries.Items().size(), 1);
  QPointer<QAction> entry = entries.Items().front();
  m_fake->Stop();
  ASSERT_TRUE(WaitUntil([&] { return !listed(); }, 10000));
  ASSERT_TRUE(entry);
  asked = Prompt.Requests.size();
  entry->trigger();
  EXPECT_EQ(Asked(asked), (CMsg(599).Text() + QStringLiteral(" | ") + CMsg(600).Text()).toStdString() + "\n");
  EXPECT_EQ(Number("SELECT COUNT(*) FROM RemotePlayerFiles WHERE FileID=" + std::to_string(song)), 0)
      << "nothing queued";
}

}  // namespace
