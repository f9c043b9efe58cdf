// The Devices pane of the running manager with a real renderer on the test
// network (gmediarender inside the private namespace): once the control point
// found it, its row says "Media Renderer: Yes".
#include <gtest/gtest.h>

#include <QDockWidget>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "kit/Uuid.h"
#include "manager/RunningManagerEnv.h"
#include "core/db/DBDevice.h"
#include "manager/views/DeviceRecord.h"
#include "manager/views/ReportModel.h"
#include "manager/views/VexmiraMediaDevicesView.h"
#include "support/NetNs.h"
#include "support/PeerProcess.h"

namespace {

using namespace std::chrono_literals;

class CDevicesRendererTest : public CRunningManagerEnv {
protected:
  // The markup of the Devices row whose device has `uuid`; "" while there is none.
  QString RowText(const std::string& uuid) {
    auto* view = qobject_cast<CVexmiraMediaDevicesView*>(App().DevicesView.data());
    for (int row = 0; view && row < view->Model()->rowCount(); ++row) {
      const auto* record = dynamic_cast<const CDeviceRecord*>(view->Model()->Record(row));
      if (record && record->Device()->DeviceUUID.find(uuid) != std::string::npos)
        return QString::fromUtf8(record->Markup.size() > 1 ? record->Markup[1] : QByteArray());
    }
    return {};
  }
};

TEST_F(CDevicesRendererTest, ARendererOnTheNetworkIsMarkedAsOne) {
  VXM_REQUIRE_NETNS();
  if (std::system("command -v gmediarender >/dev/null 2>&1") != 0) GTEST_SKIP() << "gmediarender is not installed";
  const std::string log = Root() + "gmediarender.out";
  const std::string uuid = CUuid::Generate();
  vxmtest::CPeerProcess renderer;
  ASSERT_TRUE(renderer.Start({"gmediarender", "-I", vxmtest::kVethB, "-p", "49711", "-f", "Devices Renderer", "-u",
                              uuid, "--gstout-audiopipe", "fakesink", "--gstout-videosink", "fakesink",
                              "--logfile", "stdout"},
                             log));
  for (const auto end = std::chrono::steady_clock::now() + 30s;
       std::chrono::steady_clock::now() < end && vxmtest::ReadFile(log).find("Ready for rendering") == std::string::npos;)
    std::this_thread::sleep_for(20ms);
  Start();
  Window().Pane(CMainFrame::kPaneDevices)->raise();
  // The control point's first search is answered within its MX of 5 s; a
  // busy namespace may leave the renderer to the next search.
  QString text;
  EXPECT_TRUE(WaitUntil(
      [&] {
        text = RowText(uuid);
        return text.contains(QLatin1String("Yes"));
      },
      70000))
      << text.toStdString() << "\n" << vxmtest::ReadFile(log);
  EXPECT_TRUE(text.contains(QLatin1String("Media Renderer"))) << text.toStdString();
}

}  // namespace
