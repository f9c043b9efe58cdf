// Play To Device in the running manager, chosen from the menu bar for a file
// row of the list: a renderer (gmediarender) on a network where our server
// has no address is told so, and gets no URL of another network.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QDir>

#include "core/db/DBConfig.h"
#include "core/player/VXMMediaController.h"
#include "kit/LogManager.h"
#include "kit/Uuid.h"
#include "manager-ops/FakeMediaServer.h"
#include "manager/RunningManagerEnv.h"
#include "manager/shell/CommandIds.h"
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

  std::unique_ptr<vxmtest::CPeerNetwork> m_network;
  std::unique_ptr<vxmtest::CPeerProcess> m_renderer;
  std::unique_ptr<playertest::CFakeMediaServer> m_server;  // ours, on the first card's network only
};

TEST_F(CPlayToDeviceTest, ARendererWhereTheServerHasNoAddressIsToldSo) {
  VXM_REQUIRE_NETNS();
  const std::string uuid = CUuid::Generate();
  ASSERT_NO_FATAL_FAILURE(StartRenderer(uuid));
  if (IsSkipped()) return;
  ASSERT_TRUE(CDBConfig::GetDB(false, false)->SetServerNameAndPort("Vexmira Media", kServerPort));
  CDeviceHost::Options host;
  host.addresses = {vxmtest::kAddrA};
  host.port = kServerPort;
  host.ssdp.alive_interval = 1000ms;
  m_server = std::make_unique<playertest::CFakeMediaServer>(host);
  ASSERT_EQ(m_server->Start(), KIT_SUCCESS);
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

}  // namespace
