// What a running server program makes of the Server page's settings: a new
// port after a restart, the default parental level of new devices at once.
// Runs only in the private test network namespace.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <chrono>
#include <filesystem>
#include <sys/wait.h>
#include <thread>

#include "kit/HttpClient.h"
#include "manager/ManagerDBEnv.h"
#include "manager/dialogs/PPOptionsServer.h"
#include "manager/dialogs/PSOptions.h"
#include "manager/shell/ServerProgram.h"
#include "server/ServerProcess.h"
#include "support/NetNs.h"

namespace {

// Ports no other test uses (each server takes one per address: port, port + 1).
constexpr int kFirstPort = 54370;
constexpr int kSecondPort = 54380;

class COptionsServerTest : public CManagerDBEnv {
protected:
  void SetUp() override {
    CManagerDBEnv::SetUp();
    if (!vxmtest::InTestNamespace()) GTEST_SKIP() << "needs the private test network namespace";
  }
  // The status of the description at kAddrA:`port` asked from `from`; 0 when
  // no answer came within `tries` x 50 ms.
  static int Describe(int port, const std::string& from, int tries = 200) {
    CHttpClient client;
    CHttpClient::Request request;
    request.url = "http://" + std::string(vxmtest::kAddrA) + ":" + std::to_string(port) + "/DeviceDescription.xml";
    request.localAddress = from;
    request.timeoutMs = 2000;
    for (int i = 0; i < tries; ++i) {
      CHttpClient::Response response;
      if (client.Send(request, response) == 0) return response.status;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
  }
  static void Stop(servertest::CServerProcess& server) {
    int status = 0;
    EXPECT_GE(server.Stop(status).count(), 0);
  }
  std::string ServerLog() const {
    std::string text;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(DataHome() + "VexmiraMedia/Logs/", error))
      text += vxmtest::ReadFile(entry.path().string());
    return text;
  }
  int64_t DeviceRatingAt(const std::string& ip) {
    std::unique_ptr<CDBDevice> device;
    CDBConfig::GetDB(false, false)->GetDeviceByIP(ip, device);
    return device ? device->DeviceRating : -1;
  }
};

TEST_F(COptionsServerTest, RunningServerSeesThePortAfterARestartAndTheDefaultRatingAtOnce) {
  CDBConfig& config = *CDBConfig::GetDB(false, false);
  ASSERT_TRUE(config.SetServerNameAndPort("Options Test", kFirstPort));
  servertest::CServerProcess server;
  ASSERT_TRUE(server.Start(Root() + "server.log"));
  ASSERT_EQ(Describe(kFirstPort, vxmtest::kAddrB), 200);

  CServerProgram program(QString::fromStdString(Root() + "no-server"), Service);
  CPSOptions sheet(QStringLiteral("Options"), nullptr, CPSOptions::kServer);
  sheet.SetServerProgram(&program);
  ASSERT_TRUE(sheet.SetActivePage(0));
  auto* page = dynamic_cast<CPPOptionsServer*>(sheet.Page(0));
  ASSERT_NE(page, nullptr);
  page->Port->setText(QString::number(kSecondPort));
  page->SetDefaultRating->setChecked(true);
  page->DefaultRating->setCurrentIndex(page->DefaultRating->findData(3));
  sheet.accept();
  ASSERT_EQ(sheet.result(), QDialog::Accepted);

  // A device first seen now gets the new default level; the port stays until a
  // restart. (Other tests in the namespace may have made the address's row before.)
  sqlite3_exec(config.Handle(), "DELETE FROM Devices WHERE IPAddress='10.254.1.1'", nullptr, nullptr, nullptr);
  EXPECT_EQ(Describe(kFirstPort, vxmtest::kAddrA), 200) << ServerLog();
  EXPECT_EQ(DeviceRatingAt(vxmtest::kAddrA), 3);
  EXPECT_EQ(DeviceRatingAt(vxmtest::kAddrB), 0);
  Stop(server);

  servertest::CServerProcess again;
  ASSERT_TRUE(again.Start(Root() + "server2.log"));
  EXPECT_EQ(Describe(kSecondPort, vxmtest::kAddrB), 200);
  EXPECT_EQ(Describe(kFirstPort, vxmtest::kAddrB, 2), 0);
  Stop(again);
}

}  // namespace
