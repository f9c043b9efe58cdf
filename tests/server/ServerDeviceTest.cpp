// The media-server device on the test namespace's first address: the
// description per client (read back by xmllint), the headers of every answer,
// and the access gate on every kind of request.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <memory>

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBDevice.h"
#include "core/devices/Devices.h"
#include "kit/HttpClient.h"
#include "kit/LogManager.h"
#include "server/DBMediaServer.h"
#include "server/GoldenFiles.h"
#include "server/ServerTestEnv.h"
#include "server/VexmiraMediaServer.h"
#include "support/MediaFixtures.h"
#include "support/NetNs.h"
#include "support/TestEnv.h"

namespace {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

class ServerDeviceTest : public CTestEnv {
protected:
  void SetUp() override {
    CTestEnv::SetUp();
    if (!vxmtest::InTestNamespace())
      GTEST_SKIP() << "needs the private test network namespace";
    ASSERT_TRUE(CDBConfig::GetDB(true, true)->IsOpen());
    ASSERT_TRUE(CDB::GetDB(true)->IsOpen());
    m_devices = std::make_unique<CDevices>();
    ASSERT_TRUE(m_devices->Loaded);
    CDBMediaServer::Options options;
    options.addresses = {vxmtest::kAddrA};
    options.server_header = CVexmiraMediaServer::DefaultServerHeader();
    m_server = std::make_unique<CDBMediaServer>(options, *m_devices, "Test Server",
                                                "4d696e69-0000-4000-8000-000000000001");
    ASSERT_EQ(m_server->Start(), 0);
    CLogManager::Instance().AddHandler(m_log);
  }
  void TearDown() override {
    CLogManager::Instance().RemoveHandler(m_log);
    m_server.reset();
    m_devices.reset();
    CDB::CloseDB(true);
    CDBConfig::CloseDB(true);
    CTestEnv::TearDown();
  }

  CHttpClient::Response Get(const std::string& path, const std::string& from, const HeaderList& headers = {},
                            const std::string& method = "GET") {
    return Send(m_client, path, from, headers, method);
  }
  // Over `client`'s connection (kept between its requests).
  CHttpClient::Response Send(CHttpClient& client, const std::string& path, const std::string& from,
                             const HeaderList& headers = {}, const std::string& method = "GET") {
    CHttpClient::Request request;
    request.method = method;
    request.url = "http://" + std::string(vxmtest::kAddrA) + ":" + std::to_string(m_server->Port()) + path;
    request.localAddress = from;
    request.timeoutMs = 5000;
    for (const auto& [name, value] : headers) request.headers.Set(name, value);
    CHttpClient::Response response;
    EXPECT_EQ(client.Send(request, response), 0);
    return response;
  }
  // The Devices row of the client at `ip`, changed by `edit` and written back.
  template <typename F>
  void EditClient(const std::string& ip, F edit) {
    std::unique_ptr<CDBDevice> row;
    ASSERT_TRUE(CDBConfig::GetDB(true, false)->GetDeviceByIP(ip, row) && row);
    edit(*row);
    CDBConfig::GetDB(true, false)->UpdateDevice(*row);
  }
  bool Validates(const std::string& xml) {
    const std::string path = Root() + "description.xml";
    vxmtest::WriteFile(path, xml);
    return std::system(("xmllint --noout " + path + " 2>/dev/null").c_str()) == 0;
  }
  std::string Description(const std::string& header, const std::string& value) {
    // Each client arrives as a new device from the same address.
    sqlite3_exec(CDBConfig::GetDB(true, false)->Handle(), "DELETE FROM Devices", nullptr, nullptr, nullptr);
    auto answer = Get("/DeviceDescription.xml", vxmtest::kAddrB, {{header, value}});
    EXPECT_EQ(answer.status, 200);
    EXPECT_TRUE(Validates(answer.body)) << answer.body;
    return answer.body;
  }

  // The neighbour table of the tests that read one: `mac` for `ip`.
  void SetNeighbour(const std::string& mac, const std::string& ip = vxmtest::kAddrB) {
    ASSERT_TRUE(vxmtest::WriteFile(Root() + "arp",
                                   "IP address       HW type     Flags       HW address            Mask     Device\n" +
                                       ip + "       0x1         0x2         " + mac + "     *        vxm0\n"));
  }
  std::string MacOfRow(const std::string& ip) {
    std::unique_ptr<CDBDevice> row;
    return CDBConfig::GetDB(true, false)->GetDeviceByIP(ip, row) && row ? row->MACAddress : "no row";
  }

  std::unique_ptr<CDevices> m_devices;
  std::unique_ptr<CDBMediaServer> m_server;
  CHttpClient m_client;
  std::shared_ptr<CLogCaptureHandler> m_log = std::make_shared<CLogCaptureHandler>();
};

TEST_F(ServerDeviceTest, DescriptionDiffersByClient) {
  struct SCase {
    const char* header;
    const char* value;
    std::vector<const char*> present, absent;
  };
  const SCase cases[] = {
      {"User-Agent",
       "Xbox/2.0.17559.0 UPnP/1.0 Xbox/2.0.17559.0",
       {"<friendlyName>Test Server: 1</friendlyName>", "<manufacturer>Microsoft Corporation</manufacturer>",
        "<modelName>Windows Media Player Sharing</modelName>", "<modelNumber>12.0</modelNumber>",
        "magicPacketWakeSupported", "X_MS_MediaReceiverRegistrar",
        "<manufacturerURL>http://www.microsoft.com/</manufacturerURL>"},
       {"aggregationFlags", "xmlns:sec"}},
      {"X-AV-Client-Info",
       "av=5.0; cn=\"Sony Computer Entertainment Inc.\"; mn=\"PLAYSTATION 3\"; mv=\"1.0\";",
       {"<av:aggregationFlags xmlns:av=\"urn:schemas-sonycom:av\">10</av:aggregationFlags>",
        "<friendlyName>Test Server</friendlyName>"},
       {"magicPacketWakeSupported", "Microsoft Corporation", "<manufacturerURL", "<modelURL"}},
      {"User-Agent",
       "SEC_HHP_[TV]UE40D7000/1.0 DLNADOC/1.50",
       {"xmlns:sec=\"http://www.sec.co.kr/dlna\"",
        "<sec:ProductCap>smi,getMediaInfo.sec,getCaptionInfo.sec</sec:ProductCap>",
        "<manufacturer>Oskavel</manufacturer>"},
       {"aggregationFlags", "DCM10", "<manufacturerURL", "<modelURL"}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string text = Description(c.header, c.value);
    for (const char* part : c.present) EXPECT_NE(text.find(part), std::string::npos) << part;
    for (const char* part : c.absent) EXPECT_EQ(text.find(part), std::string::npos) << part;
  }
  // The aggregation flags follow the asking client only.
  EXPECT_EQ(Description("User-Agent", "curl/8").find("aggregationFlags"), std::string::npos);
}

// The three service descriptions as served, laid out by xmllint (which also
// reads them strictly) and pinned as golden files; Python's XML parser checks
// that every argument's related variable is declared with a known type.
TEST_F(ServerDeviceTest, ServiceDescriptionsArePinned) {
  const std::string check =
      "import sys, xml.etree.ElementTree as ET\n"
      "ns = {'s': 'urn:schemas-upnp-org:service-1-0'}\n"
      "root = ET.parse(sys.argv[1]).getroot()\n"
      "types = {v.findtext('s:name', namespaces=ns): v.findtext('s:dataType', namespaces=ns)\n"
      "         for v in root.iterfind('s:serviceStateTable/s:stateVariable', ns)}\n"
      "known = {'string', 'ui4', 'i4', 'int', 'bin.base64'}\n"
      "for name, kind in types.items():\n"
      "  if kind not in known: print('type', name, kind)\n"
      "for a in root.iterfind('s:actionList/s:action/s:argumentList/s:argument', ns):\n"
      "  if a.findtext('s:relatedStateVariable', namespaces=ns) not in types: print('undeclared', a.findtext('s:name', namespaces=ns))\n"
      "print('checked', len(types))\n";
  ASSERT_TRUE(vxmtest::WriteFile(Root() + "check.py", check));
  const struct {
    const char* service;
    const char* golden;
  } cases[] = {{"ContentDirectory", "ContentDirectory.scpd.xml"},
               {"ConnectionManager", "ConnectionManager.scpd.xml"},
               {"X_MS_MediaReceiverRegistrar", "X_MS_MediaReceiverRegistrar.scpd.xml"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.service);
    auto answer = Get("/" + m_server->uuid + "/" + c.service + "/scpd.xml", vxmtest::kAddrB);
    ASSERT_EQ(answer.status, 200);
    const std::string raw = Root() + "scpd.xml";
    ASSERT_TRUE(vxmtest::WriteFile(raw, answer.body));
    const std::string laidOut = vxmtest::CommandOutput("xmllint --format --nonet '" + raw + "' 2>&1");
    servertest::ExpectGolden(c.golden, laidOut);
    const std::string checked = vxmtest::CommandOutput("python3 '" + Root() + "check.py' '" + raw + "' 2>&1");
    EXPECT_EQ(checked.rfind("checked ", 0), 0u) << checked;
  }
}

TEST_F(ServerDeviceTest, EveryAnswerCarriesDateExtAndServer) {
  auto answer = Get("/DeviceDescription.xml", vxmtest::kAddrB);
  EXPECT_FALSE(answer.headers.GetOr("Date").empty());
  EXPECT_TRUE(answer.headers.Has("EXT"));
  EXPECT_EQ(answer.headers.GetOr("Server"), CVexmiraMediaServer::DefaultServerHeader());
  // A method the server does not handle: 501 with the small page, on every path.
  for (const char* path : {"/DeviceDescription.xml", "/0I1I10", "/html/"}) {
    auto brew = Get(path, vxmtest::kAddrB, {}, "BREW");
    EXPECT_EQ(brew.status, 501) << path;
    EXPECT_NE(brew.body.find("501 Not Implemented"), std::string::npos) << path << brew.body;
    EXPECT_TRUE(brew.headers.Has("EXT")) << path;
  }
}

// Icons pass without the access gate, yet carry the asking client's Server
// value like every other answer.
TEST_F(ServerDeviceTest, IconsCarryTheClientsServerIdentity) {
  for (const char* name : {"Vexmira-120x120.vxmi", "Vexmira-48x48.vxmi"})
    ASSERT_FALSE(vxmtest::MakeWithFfmpeg({"-f", "lavfi", "-i", "testsrc=size=160x160:rate=1", "-frames:v", "1",
                                          "-f", "image2", "-c:v", "png"},
                                         CDBConfig::GetDBPath(), name)
                     .empty());
  const std::string file = Root() + "devices.vxmx";
  ASSERT_TRUE(vxmtest::WriteFile(
      file, servertest::DeviceFile("", servertest::Definition("custom", "", "<Identity useragent=\"^Family/custom$\" "
                                                                             "vxm=\"Custom Server/2.0\"/>"))));
  m_server.reset();
  m_devices = std::make_unique<CDevices>(file);
  ASSERT_TRUE(m_devices->Loaded);
  CDBMediaServer::Options options;
  options.addresses = {vxmtest::kAddrA};
  options.server_header = CVexmiraMediaServer::DefaultServerHeader();
  m_server = std::make_unique<CDBMediaServer>(options, *m_devices, "Test Server", "4d696e69-0000-4000-8000-000000000002");
  ASSERT_EQ(m_server->Start(), 0);
  const struct {
    const char* agent;
    std::string server;
  } cases[] = {{"Family/custom", "Custom Server/2.0"}, {"Family/generic", CVexmiraMediaServer::DefaultServerHeader()}};
  for (const auto& c : cases) {
    // A known address keeps its definition: each client arrives as a new device.
    sqlite3_exec(CDBConfig::GetDB(true, false)->Handle(), "DELETE FROM Devices", nullptr, nullptr, nullptr);
    for (const char* path : {"/icon/48x48.png", "/icon/120x120.jpg", "/DeviceDescription.xml"}) {
      auto answer = Get(path, vxmtest::kAddrB, {{"User-Agent", c.agent}});
      EXPECT_EQ(answer.status, 200) << c.agent << " " << path;
      EXPECT_EQ(answer.headers.GetOr("Server"), c.server) << c.agent << " " << path;
    }
  }
}

// An icon is served to any address, off the subnet too, and its client is
// only looked up: no Devices row is made, no MAC address looked for. The
// clients are addresses of this test alone: other tests' control points read
// this server's description too, from the namespace's interface addresses.
TEST_F(ServerDeviceTest, IconsMakeNoDeviceRows) {
  ASSERT_FALSE(vxmtest::MakeWithFfmpeg({"-f", "lavfi", "-i", "testsrc=size=160x160:rate=1", "-frames:v", "1", "-f",
                                        "image2", "-c:v", "png"},
                                       CDBConfig::GetDBPath(), "Vexmira-48x48.vxmi")
                   .empty());
  m_server.reset();
  const char* neighbour = "10.254.1.101";  // in the subnet with a MAC address; 10.254.1.100 has none
  m_devices->SetNeighbourTablePath(Root() + "arp");
  SetNeighbour("aa:bb:cc:00:01:01", neighbour);
  CDBMediaServer::Options options;
  options.addresses = {vxmtest::kAddrA};
  options.server_header = CVexmiraMediaServer::DefaultServerHeader();
  m_server = std::make_unique<CDBMediaServer>(options, *m_devices, "Test Server", "4d696e69-0000-4000-8000-000000000003");
  ASSERT_EQ(m_server->Start(), 0);
  const auto rows = [&] {
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(CDBConfig::GetDB(true, false)->Handle(),
                       "SELECT count(*) FROM Devices WHERE IPAddress IN ('127.0.0.1', '10.254.1.100', ?)", -1, &count,
                       nullptr);
    sqlite3_bind_text(count, 1, neighbour, -1, SQLITE_STATIC);
    const int found = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int(count, 0) : -1;
    sqlite3_finalize(count);
    return found;
  };
  for (const char* from : {"127.0.0.1", "10.254.1.100", neighbour}) {
    m_log->Clear();
    const auto answer = Get("/icon/48x48.png", from, {{"Host", vxmtest::kAddrA}});
    EXPECT_EQ(answer.status, 200) << from;
    EXPECT_EQ(answer.headers.GetOr("Server"), CVexmiraMediaServer::DefaultServerHeader()) << from;
    EXPECT_FALSE(m_log->Contains("Unable to retrieve MAC address")) << from;
    EXPECT_EQ(rows(), 0) << from;
  }
  // A request past the gate makes the row; the icon's client is then that row.
  ASSERT_EQ(Get("/DeviceDescription.xml", neighbour).status, 200);
  EXPECT_EQ(rows(), 1);
  EXPECT_EQ(MacOfRow(neighbour), "AA:BB:CC:00:01:01");
  EXPECT_EQ(Get("/icon/48x48.png", neighbour).status, 200);
  EXPECT_EQ(rows(), 1);
}

TEST_F(ServerDeviceTest, RefusedDeviceGets403OnEveryRequest) {
  ASSERT_EQ(Get("/DeviceDescription.xml", vxmtest::kAddrB).status, 200);  // makes the row
  EditClient(vxmtest::kAddrB, [](CDBDevice& row) { row.DeviceAccess = false; });
  const std::string base = "/" + m_server->uuid + "/ContentDirectory/";
  const std::pair<const char*, std::string> requests[] = {
      {"GET", "/DeviceDescription.xml"}, {"POST", base + "control.xml"}, {"SUBSCRIBE", base + "event.xml"},
      {"GET", base + "scpd.xml"},        {"GET", "/html/"},             {"GET", "/0/1-11.mp4"}};
  for (const auto& [method, path] : requests)
    EXPECT_EQ(Get(path, vxmtest::kAddrB, {}, method).status, 403) << method << " " << path;
}

TEST_F(ServerDeviceTest, BoundDeviceGets403OnAnotherAddress) {
  ASSERT_EQ(Get("/DeviceDescription.xml", vxmtest::kAddrB).status, 200);
  EditClient(vxmtest::kAddrB, [](CDBDevice& row) { row.DeviceAccessIP = vxmtest::kAddrB; });
  EXPECT_EQ(Get("/DeviceDescription.xml", vxmtest::kAddrB).status, 403);
  EditClient(vxmtest::kAddrB, [](CDBDevice& row) { row.DeviceAccessIP = vxmtest::kAddrA; });
  EXPECT_EQ(Get("/DeviceDescription.xml", vxmtest::kAddrB).status, 200);
}

TEST_F(ServerDeviceTest, SubnetIsJudgedByTheRealAddressNotTheHostHeader) {
  // From loopback, outside the interface's subnet, whatever the Host header says.
  EXPECT_EQ(Get("/DeviceDescription.xml", "127.0.0.1", {{"Host", "10.254.1.1"}}).status, 500);
  // From the subnet, a Host header naming another address is no address of ours.
  EXPECT_EQ(Get("/DeviceDescription.xml", vxmtest::kAddrB, {{"Host", "192.168.77.1"}}).status, 403);
}

// The neighbour table is read on a connection's first request: the later
// requests on it keep what was found there (an address, or none), and a new
// connection reads it again.
TEST_F(ServerDeviceTest, NeighbourTableIsReadOncePerConnection) {
  m_devices->SetNeighbourTablePath(Root() + "arp");
  SetNeighbour("aa:bb:cc:00:00:01");
  const auto first = Get("/DeviceDescription.xml", vxmtest::kAddrB);
  SetNeighbour("aa:bb:cc:00:00:02");  // another machine: its own row, once the table is read again
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Get("/DeviceDescription.xml", vxmtest::kAddrB).localAddress, first.localAddress);  // one connection
  EXPECT_EQ(MacOfRow(vxmtest::kAddrB), "AA:BB:CC:00:00:01");

  CHttpClient second;
  EXPECT_NE(Send(second, "/DeviceDescription.xml", vxmtest::kAddrB).localAddress, first.localAddress);
  EXPECT_EQ(MacOfRow(vxmtest::kAddrB), "AA:BB:CC:00:00:02");

  SetNeighbour("aa:bb:cc:00:00:03", "10.254.1.9");  // none for the client: logged once per connection
  CHttpClient third;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Send(third, "/DeviceDescription.xml", vxmtest::kAddrB).status, 200);
  int failures = 0;
  for (const CLogRecord& r : m_log->Records())
    failures += r.level == LOG_SEVERE && r.message.find("Unable to retrieve MAC address for IP: 10.254.1.2 from") == 0;
  EXPECT_EQ(failures, 1);
}

}  // namespace
