// The server program while the machine's addresses change, in a network
// namespace of its own: addresses added to the veth pair get their devices
// (description and M-SEARCH answers) within seconds on the next free ports,
// the devices of the start keep theirs, and an address that goes loses its
// device; back again, it gets its port and UUID again.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/db/DBConfig.h"
#include "kit/HttpClient.h"
#include "kit/SsdpMessage.h"
#include "kit/UdpSocket.h"
#include "server/ServerProcess.h"
#include "support/MediaFixtures.h"
#include "support/NetNs.h"
#include "support/TestEnv.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kPort = 54800;
// The new network: our address on vxm1 and a client's on vxm0 (both new to the server).
constexpr const char* kNewAddress = "10.254.7.1";
constexpr const char* kClientAddress = "10.254.7.2";

class NetworkChangesTest : public CTestEnv {
protected:
  void SetUp() override {
    CTestEnv::SetUp();
    VXM_REQUIRE_NETNS();
    sqlite3_exec(CDBConfig::GetDB(true, true)->Handle(),
                 ("UPDATE Config SET ServerPort=" + std::to_string(kPort)).c_str(), nullptr, nullptr, nullptr);
    CDBConfig::CloseDB(true);
  }
  void TearDown() override {
    if (m_server.Pid() > 0) {
      int status = 0;
      EXPECT_GE(m_server.Stop(status).count(), 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Log();
    }
    for (const auto& [address, link] : {std::pair{kNewAddress, "vxm1"}, std::pair{kClientAddress, "vxm0"}})
      vxmtest::RunProgram({"ip", "addr", "del", std::string(address) + "/24", "dev", link});
    CTestEnv::TearDown();
  }
  std::string Log() const { return vxmtest::ReadFile(Root() + "server.log"); }

  static bool Ip(const std::string& batch) {
    const std::string file = "/tmp/vxm-ip-" + std::to_string(getpid());
    return vxmtest::WriteFile(file, batch) && vxmtest::RunProgram({"ip", "-batch", file}) == 0 &&
           std::remove(file.c_str()) == 0;
  }
  // The description at `address`:`port` asked from `from`; empty when none came.
  static std::string Description(const std::string& address, int port, const std::string& from) {
    CHttpClient client;
    CHttpClient::Request request;
    request.url = "http://" + address + ":" + std::to_string(port) + "/DeviceDescription.xml";
    request.localAddress = from;
    request.timeoutMs = 1000;
    CHttpClient::Response response;
    return client.Send(request, response) == 0 && response.status == 200 ? response.body : "";
  }
  static std::string Udn(const std::string& description) {
    const size_t start = description.find("<UDN>uuid:");
    return start == std::string::npos ? "" : description.substr(start + 10, 36);
  }
  // The LOCATIONs of the MediaServer answers to one M-SEARCH sent from `from`.
  static std::set<std::string> Search(const std::string& from) {
    std::set<std::string> locations;
    CUdpSocket socket;
    if (socket.Open(from, 0, false) != 0 || socket.SetMulticastInterface(from, 2, false) != 0) return locations;
    const std::string search =
        "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: 1\r\n"
        "ST: urn:schemas-upnp-org:device:MediaServer:1\r\n\r\n";
    if (socket.SendTo(search, "239.255.255.250", 1900) <= 0) return locations;
    for (const auto end = Clock::now() + 1500ms; Clock::now() < end;) {
      std::string data;
      CUdpPeer peer;
      if (socket.Receive(data, CSsdpMessage::kMaxSize, peer) < 0) {
        std::this_thread::sleep_for(20ms);
        continue;
      }
      CSsdpMessage answer;
      if (answer.Parse(data) && answer.Status() == 200) locations.insert(answer.Header("LOCATION"));
    }
    return locations;
  }
  static std::string Location(const std::string& address, int port) {
    return "http://" + address + ":" + std::to_string(port) + "/DeviceDescription.xml";
  }
  // True when some socket listens on `address`:`port` in this namespace.
  static bool Listening(const std::string& address, int port) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    std::sscanf(address.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d);
    char local[32];
    std::snprintf(local, sizeof local, "%02X%02X%02X%02X:%04X", d, c, b, a, port);
    std::ifstream table("/proc/net/tcp");
    for (std::string line; std::getline(table, line);)
      if (line.find(std::string(local) + " 00000000:0000 0A") != std::string::npos) return true;
    return false;
  }
  // Waits up to 10 s for `done`; the time it took, or -1 ms.
  static std::chrono::milliseconds Within10s(const std::function<bool()>& done) {
    const auto start = Clock::now();
    while (Clock::now() - start < 10s) {
      if (done()) return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
      std::this_thread::sleep_for(100ms);
    }
    return -1ms;
  }

  servertest::CServerProcess m_server;
};

TEST_F(NetworkChangesTest, AnAddressThatAppearsGetsItsDeviceAndLosesItWhenItGoes) {
  ASSERT_TRUE(m_server.Start(Root() + "server.log"));
  std::string first, second;
  ASSERT_GE(Within10s([&] {
              first = Description(vxmtest::kAddrA, kPort, vxmtest::kAddrB);
              second = Description(vxmtest::kAddrB, kPort + 1, vxmtest::kAddrA);
              return !first.empty() && !second.empty();
            }).count(),
            0)
      << Log();

  // Two addresses at once: in the interfaces' order (vxm0, vxm1), each on the
  // next port the devices of the start leave free.
  ASSERT_TRUE(Ip(std::string("addr add ") + kClientAddress + "/24 dev vxm0\naddr add " + kNewAddress +
                 "/24 dev vxm1\n"));
  const int newPort = kPort + 3;
  std::string added;
  const auto took = Within10s([&] {
    added = Description(kNewAddress, newPort, kClientAddress);
    return !added.empty() && Search(kClientAddress).count(Location(kNewAddress, newPort)) == 1;
  });
  std::printf("a new address answered after %lld ms\n", static_cast<long long>(took.count()));
  ASSERT_GE(took.count(), 0) << Log();
  EXPECT_TRUE(Listening(kClientAddress, kPort + 2));
  const std::string udn = Udn(added);
  EXPECT_NE(udn, Udn(first));
  EXPECT_NE(udn, Udn(second));
  EXPECT_EQ(Udn(Description(vxmtest::kAddrA, kPort, vxmtest::kAddrB)), Udn(first));
  EXPECT_EQ(Udn(Description(vxmtest::kAddrB, kPort + 1, vxmtest::kAddrA)), Udn(second));

  // Gone: its listener closes and searches get no answer naming it; the other new one stays.
  ASSERT_TRUE(Ip(std::string("addr del ") + kNewAddress + "/24 dev vxm1\n"));
  EXPECT_GE(Within10s([&] { return !Listening(kNewAddress, newPort); }).count(), 0) << Log();
  EXPECT_EQ(Search(kClientAddress).count(Location(kNewAddress, newPort)), 0u);
  EXPECT_TRUE(Listening(kClientAddress, kPort + 2));

  // Back: the same port and UUID.
  ASSERT_TRUE(Ip(std::string("addr add ") + kNewAddress + "/24 dev vxm1\n"));
  EXPECT_GE(Within10s([&] { return Udn(Description(kNewAddress, newPort, kClientAddress)) == udn; }).count(), 0)
      << Log();
}

}  // namespace
