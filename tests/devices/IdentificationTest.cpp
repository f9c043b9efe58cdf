// Client identification: the default file against real header samples, the
// matching rules, and the Devices rows a request finds, makes and updates.
#include <thread>
#include <vector>

#include "common/StringUtils.h"
#include "core/db/DBConfig.h"
#include "core/db/DBDevice.h"
#include "devices/DevicesTestEnv.h"
#include "kit/HttpRequest.h"

namespace {

struct CHeaderSample {
  const char* client;
  const char* userAgent;
  const char* xavClient;
  const char* expected;
};

const CHeaderSample kSamples[] = {
    {"Samsung D TV", "DLNADOC/1.50 SEC_HHP_[TV]UN55D6050/1.0", "", "samsung"},
    {"Samsung D home theatre", "SEC_HHP_[HT]D5500/1.0", "", "samsung"},
    {"Samsung E renamed", "SEC_HHP_ Family TV/1.0", "", "samsung"},
    {"Samsung 2016", "DLNADOC/1.50 SEC_HHP_[TV] UE88KS9810/1.0 UPnP/1.0", "", "samsung"},
    {"Samsung Q9 2018", "DLNADOC/1.50 SEC_HHP_[TV] Samsung Q9 Series (55)/1.0 UPnP/1.0", "", "samsung-q"},
    {"Samsung QN 2021", "DLNADOC/1.50 SEC_HHP_Samsung QN90AA 50 TV/1.0", "", "samsung-q"},
    {"Samsung soundbar", "DLNADOC/1.50 SEC_HHP_[AV] Samsung Soundbar MS750/1.0 UPnP/1.0", "", "0"},
    {"Samsung AllShare PC", "SEC_HHP_[PC]LPC/1.0", "", "0"},
    {"LG NetCast 2014", "Linux/3.0.13 UPnP/1.0 LGE_DLNA_SDK/1.6.0 [TV][LG]42UB820V-ZH/04.02.00 DLNADOC/1.50", "", "lg"},
    {"LG webOS", "Linux/3.10.19-32.afro.4 UPnP/1.0 LGE WebOS TV LGE_DLNA_SDK/1.6.0/04.30.13 DLNADOC/1.50", "", "lg"},
    {"Sony Bravia 2011", "UPnP/1.0", R"(av=5.0; cn="Sony Corporation"; mn="BRAVIA KDL-32CX520"; mv="1.7";)",
     "sony-bravia"},
    {"Sony Bravia 2021", "UPnP/1.0 DLNADOC/1.50", R"(av=5.0; cn="Sony Corporation"; mn="BRAVIA KD-50X80J"; mv="3.0";)",
     "sony-bravia"},
    {"Sony Blu-ray", "UPnP/1.0", R"(av=5.0; cn="Sony Corporation"; mn="UBP-X800M2"; mv="2.0";)", "0"},
    {"PS3 with X-AV", "UPnP/1.0",
     R"(av=5.0; cn="Sony Computer Entertainment Inc."; mn="PLAYSTATION 3"; mv="1.0";)", "ps3"},
    {"PS3 user agent only", "PLAYSTATION 3", "", "0"},
    {"PS4", "libhttp/2.51 (PlayStation 4)", "", "ps4"},
    {"Xbox 360", "Xbox/2.0.4548.0 UPnP/1.0 Xbox/2.0.4548.0", "", "xbox360"},
    {"Xbox One media request", "NSPlayer/12.00.9600.16411 WMFSDK/12.00.9600.16411", "", "xboxone"},
    {"WMP 12 on Windows 7",
     "Microsoft-Windows/6.1 UPnP/1.0 Windows-Media-Player-DMS/12.0.7601.17514 DLNADOC/1.50", "", "wmp"},
    {"Windows 8 generic stack", "Microsoft-Windows/6.2 UPnP/1.0 Microsoft-DLNA DLNADOC/1.50", "", "0"},
    {"Panasonic", "Panasonic MIL DLNA CP UPnP/1.0 DLNADOC/1.50", "", "panasonic"},
    {"Philips PFL", "Windows2000/0.0 UPnP/1.0 PhilipsIntelSDK/1.4 DLNADOC/1.50", "", "philips"},
    {"Philips PUS", "49PUS8503/12", "", "philips"},
    {"VLC desktop", "VLC/3.0.19 LibVLC/3.0.19", "", "vlc"},
    {"VLC actions through libupnp", "Linux/3.13.0-68-generic, UPnP/1.0, Portable SDK for UPnP devices/1.6.6", "", "0"},
    {"VLC iOS", "VLC%20for%20iOS/447 CFNetwork/1399 Darwin/22.1.0", "", "vlc"},
    {"Kodi", "UPnP/1.0 DLNADOC/1.50 Kodi", "", "kodi"},
    {"XBMC", "Platinum/0.5.3.0, DLNADOC/1.50", "", "kodi"},
    {"BubbleUPnP", "Android/8.0.0 UPnP/1.0 BubbleUPnP/3.4.4", "", "bubbleupnp"},
    {"Chromecast", "Mozilla/5.0 (CrKey armv7l 1.3.14651) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/31.0.1650.0",
     "", "chromecast"},
    {"Roku player", "Roku/DVP-10.5", "", "roku"},
    {"Roku TV", "Roku/6000X-7", "", "roku"},
    {"Generic DLNA", "UPnP/1.0 DLNADOC/1.50", "", "0"},
    {"Sharp AQUOS", "DLNADOC/1.50 SHARP-AQUOS-DMP/1.1W", "", "0"},
};

TEST_F(CDevicesTestEnv, HeaderSamplesAgainstTheDefaultFile) {
  CDevices devices;
  ASSERT_TRUE(devices.Loaded);
  for (const CHeaderSample& s : kSamples) {
    // Header values reach the matching lower-cased, as a request hands them on.
    EXPECT_EQ(devices.GetDeviceUAXAVServer(vxm::ToLowerAscii(s.userAgent), vxm::ToLowerAscii(s.xavClient), "x"),
              s.expected)
        << s.client;
    EXPECT_EQ(devices.GetDeviceUAXAVServer(s.userAgent, s.xavClient, ""), s.expected) << s.client;
  }
}

TEST_F(CDevicesTestEnv, RendererSamplesAgainstTheDefaultFile) {
  CDevices devices;
  ASSERT_TRUE(devices.Loaded);
  const std::pair<std::pair<const char*, const char*>, const char*> samples[] = {
      {{"QN49Q70RAFXZA", "Living room"}, "samsung"},  {{"Samsung DTV DMR", ""}, "samsung"},
      {{"LG Smart TV", "[LG] webOS TV OLED65C9PUA"}, "lg"}, {{"KD-50X80J", "Security TV"}, "sony-bravia"},
      {{"Panasonic VIErA", "55DX640_Series"}, "panasonic"}, {{"Philips TV DMR", "49PUS8503/12"}, "philips"},
      {{"Xbox One", "Xbox-SystemOS"}, "xboxone"},         {{"BubbleUPnP Media Renderer", "BubbleUPnP (Pixel)"}, "bubbleupnp"},
      {{"Kodi", "Kodi (den)"}, "kodi"},                   {{"Some Renderer", "Kitchen"}, "0"},
  };
  for (const auto& [in, expected] : samples)
    EXPECT_EQ(devices.GetDeviceModelName(in.first, in.second), expected) << in.first;
}

TEST_F(CDevicesTestEnv, MatchingRules) {
  vxmtest::CDeviceFile file;
  file.devices = R"(<Device ID="ua"><Description manufacturer="M"><Identity useragent="^Player/\d" name="Den"/></Description></Device>)"
                 R"(<Device ID="xav"><Description manufacturer="M"><Identity xavclient="mn=.Box"/></Description></Device>)"
                 R"(<Device ID="both"><Description manufacturer="M"><Identity useragent="Both" xavclient="Both"/></Description></Device>)"
                 R"(<Device ID="late"><Description manufacturer="M"><Identity useragent="player" model="Model X"/></Description></Device>)"
                 R"(<Device ID="0"><Description manufacturer="M" model="Generic"/></Device>)";
  auto devices = LoadText(file.Text());
  ASSERT_TRUE(devices->Loaded);
  struct {
    const char* ua;
    const char* xav;
    const char* expected;
  } rows[] = {
      {"PLAYER/2", "", "ua"},          // letter case does not matter; first definition wins
      {"player/2", "mn=tv", "0"},      // a user-agent pattern alone does not take a request with X-AV
      {"anything", "mn=\"Box\"", "xav"},
      {"", "mn=\"box\"", "xav"},
      {"both", "both", "both"},
      {"both", "", "0"},               // both patterns need both headers
      {"a player here", "", "late"},   // a match anywhere in the text
      {"", "", "0"},
  };
  for (const auto& r : rows) EXPECT_EQ(devices->GetDeviceUAXAVServer(r.ua, r.xav, "Player/1"), r.expected) << r.ua << "|" << r.xav;
  EXPECT_EQ(devices->GetDeviceModelName("Model X", "My Den"), "ua");  // the earlier definition's name wins
  EXPECT_EQ(devices->GetDeviceModelName("Model X", ""), "late");
}

// A request from 10.254.1.2 to 10.254.1.1, with the neighbour table of the case.
class ClientRowsTest : public CDevicesTestEnv {
protected:
  void SetUp() override {
    CDevicesTestEnv::SetUp();
    vxmtest::CDeviceFile file;
    file.devices = R"(<Device ID="0"><Description manufacturer="Generic"/></Device>)"
                   R"(<Device ID="tv"><Description manufacturer="Maker" model="TV"><Identity useragent="MakerTV"/></Description></Device>)"
                   R"(<Device ID="box"><Description manufacturer="Maker" model="Box"><Identity useragent="MakerBox"/></Description></Device>)";
    m_devices = LoadText(file.Text());
    ASSERT_TRUE(m_devices->Loaded);
    m_devices->SetNeighbourTablePath(Root() + "arp");
    SetNeighbour("aa:bb:cc:00:00:01");
    ASSERT_TRUE(CDBConfig::GetDB(true, false)->IsOpen());
  }
  void SetNeighbour(const std::string& mac, const std::string& ip = "10.254.1.2") {
    ASSERT_TRUE(vxmtest::WriteFile(Root() + "arp",
                                   "IP address       HW type     Flags       HW address            Mask     Device\n" + ip +
                                       "       0x1         0x2         " + mac + "     *        vxm0\n"));
  }
  std::unique_ptr<CDBDevice> Request(const std::string& userAgent, const std::string& from = "10.254.1.2") {
    CHttpRequest request;
    if (!userAgent.empty()) request.MutableHeaders().Set("user-agent", userAgent);
    return m_devices->GetDeviceHttp(request, CSocketAddress("10.254.1.1", 53180), CSocketAddress(from, 40000));
  }
  std::string Rows() const {
    return CRawDB(ConfigPath()).Text(
        "SELECT group_concat(ID||':'||IPAddress||':'||MACAddress||':'||DeviceDefinition||':'||DeviceFriendlyName, ' | ') "
        "FROM Devices");
  }
  std::unique_ptr<CDevices> m_devices;
};

TEST_F(ClientRowsTest, UnknownThenRecognisedThenStays) {
  auto first = Request("");
  ASSERT_NE(first, nullptr);
  EXPECT_GT(first->ID, 0);
  EXPECT_EQ(first->DeviceDefinition, "0");
  EXPECT_EQ(first->Definition, m_devices->DevicesById.at("0"));
  EXPECT_EQ(Rows(), "1:10.254.1.2:AA:BB:CC:00:00:01:0:Generic");

  auto second = Request("MakerTV/1.0");  // a row of "0" is identified again until something matches
  EXPECT_EQ(second->ID, first->ID);
  EXPECT_EQ(second->Definition, m_devices->DevicesById.at("tv"));
  EXPECT_EQ(Rows(), "1:10.254.1.2:AA:BB:CC:00:00:01:tv:Generic");  // a name already there stays

  auto third = Request("MakerBox/1.0");  // and then sticks
  EXPECT_EQ(third->DeviceDefinition, "tv");
  EXPECT_EQ(Rows(), "1:10.254.1.2:AA:BB:CC:00:00:01:tv:Generic");
  EXPECT_TRUE(Logged("Found device by IP(1): 10.254.1.2 and MAC: aa:bb:cc:00:00:01 (definition: tv)"));
}

// The control points of our own programs on this machine read the device
// descriptions: answered, never recorded as client devices. The same
// programs on another machine, and other programs here, are recorded.
TEST_F(ClientRowsTest, OurOwnControlPointsOnThisMachineAreNoClients) {
  const struct {
    const char* userAgent;
    const char* from;
    bool recorded;
  } cases[] = {
      {"Linux, UPnP/1.0, VexmiraKit/1.0", "10.254.1.1", false},
      {"Windows, UPnP/1.0 DLNADOC/1.50, Vexmira Media Server/1.0.0.0", "10.254.1.1", false},
      {"Linux, UPnP/1.0, VexmiraKit/1.0", "127.0.0.1", false},
      {"MakerTV/1.0", "10.254.1.1", true},
      {"Linux, UPnP/1.0, VexmiraKit/1.0", "192.0.2.7", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.userAgent) + " from " + c.from);
    CRawDB(ConfigPath()).Exec("DELETE FROM Devices");
    auto device = Request(c.userAgent, c.from);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->ID > 0, c.recorded);
    EXPECT_EQ(CRawDB(ConfigPath()).Text("SELECT COUNT(*) FROM Devices"), c.recorded ? "1" : "0") << Rows();
  }
}

TEST_F(ClientRowsTest, NewClientRecognisedAtOnceGetsTheDefinitionName) {
  auto device = Request("MakerBox/2");
  EXPECT_EQ(device->DeviceDefinition, "box");
  EXPECT_EQ(Rows(), "1:10.254.1.2:AA:BB:CC:00:00:01:box:Maker Box");
  EXPECT_TRUE(Logged("Looked up ua [makerbox/2], av [], s [] found [box]"));
}

TEST_F(ClientRowsTest, MovedClientIsFoundByMac) {
  Request("MakerTV");
  CRawDB(ConfigPath()).Exec("UPDATE Config SET UseOnlyMAC=1");
  SetNeighbour("aa:bb:cc:00:00:01", "10.254.1.9");
  auto moved = Request("", "10.254.1.9");
  EXPECT_EQ(moved->ID, 1);
  EXPECT_EQ(moved->IPAddress, "10.254.1.9");
  EXPECT_EQ(Rows(), "1:10.254.1.9:AA:BB:CC:00:00:01:tv:Maker TV");
}

TEST_F(ClientRowsTest, OtherMachineOnARecycledAddressGetsItsOwnRow) {
  auto old = Request("MakerTV");
  CRawDB(ConfigPath()).Exec("UPDATE Devices SET DeviceAccess=0, DeviceRating=5");
  SetNeighbour("aa:bb:cc:00:00:02");
  auto fresh = Request("");
  EXPECT_NE(fresh->ID, old->ID);
  EXPECT_TRUE(fresh->DeviceAccess);
  EXPECT_EQ(fresh->DeviceRating, 0);
  EXPECT_EQ(Rows(), "1::AA:BB:CC:00:00:01:tv:Maker TV | 2:10.254.1.2:AA:BB:CC:00:00:02:0:Generic");
}

TEST_F(ClientRowsTest, ClientWithoutMacIsFoundByAddress) {
  SetNeighbour("aa:bb:cc:00:00:01", "10.254.1.7");  // nothing for the requester
  auto first = Request("MakerTV");
  EXPECT_TRUE(Logged("Unable to retrieve MAC address for IP: 10.254.1.2", LOG_SEVERE));
  auto again = Request("");
  EXPECT_EQ(again->ID, first->ID);
  EXPECT_EQ(Rows(), "1:10.254.1.2::tv:Maker TV");
  auto byId = m_devices->GetDeviceDB(first->ID);
  ASSERT_NE(byId, nullptr);
  EXPECT_EQ(byId->Definition, m_devices->DevicesById.at("tv"));
  EXPECT_EQ(m_devices->GetDeviceDB(99), nullptr);
  EXPECT_TRUE(Logged("Device not found in DB: 99", LOG_SEVERE));
}

// A client known from an earlier request is answered from memory only while
// nothing changed in the configuration; another machine or other headers on
// its address are not taken for it.
TEST_F(ClientRowsTest, AKnownClientFollowsChangesOfItsRow) {
  auto first = Request("MakerTV");
  auto again = Request("MakerTV");
  EXPECT_EQ(again->ID, first->ID);
  EXPECT_EQ(again->Definition, m_devices->DevicesById.at("tv"));
  EXPECT_TRUE(again->DeviceAccess);
  CRawDB(ConfigPath()).Exec("UPDATE Devices SET DeviceAccess=0, DeviceFriendlyName='Den'");
  auto changed = Request("MakerTV");
  EXPECT_FALSE(changed->DeviceAccess);
  EXPECT_EQ(changed->DeviceFriendlyName, "Den");
  CRawDB(ConfigPath()).Exec("UPDATE Devices SET DeviceDefinition='0', StaticDevice=0");
  EXPECT_EQ(Request("MakerBox")->Definition, m_devices->DevicesById.at("box"));  // identified again
  EXPECT_EQ(Request("MakerTV")->Definition, m_devices->DevicesById.at("tv"));
  SetNeighbour("aa:bb:cc:00:00:02");
  auto other = Request("MakerTV");
  EXPECT_NE(other->ID, first->ID);
  EXPECT_TRUE(other->DeviceAccess);
}

TEST_F(ClientRowsTest, FirstRequestsAtOnceMakeOneRow) {
  CDBRetryFigures patient = ShortFigures();  // writers wait for each other here
  patient.maxTries = patient.severeTries = 20000;
  CDBFuncs::SetRetryFigures(patient);
  std::vector<std::thread> threads;
  std::vector<int64_t> ids(6, -1);
  for (size_t i = 0; i < ids.size(); ++i)
    threads.emplace_back([this, &ids, i] {
      ids[i] = Request("MakerTV")->ID;
      CDBConfig::CloseDB(false);
    });
  for (std::thread& t : threads) t.join();
  for (int64_t id : ids) EXPECT_EQ(id, 1);
  EXPECT_EQ(Rows(), "1:10.254.1.2:AA:BB:CC:00:00:01:tv:Maker TV");
}

}  // namespace
