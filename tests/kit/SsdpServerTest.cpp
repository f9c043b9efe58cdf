// SSDP on the veth pair: announcements, search answers with the facing
// LOCATION, malformed datagrams, re-announcement and byebye; and a real peer
// (gssdp-discover) finding a device host.
#include <gtest/gtest.h>

#include <net/if.h>
#include <poll.h>

#include <cstdio>
#include <thread>

#include "kit/SsdpServer.h"
#include "kit/UdpSocket.h"
#include "support/ContextSwitches.h"
#include "support/NetNs.h"
#include "UpnpTestDevice.h"

namespace {

using Clock = std::chrono::steady_clock;

// Datagrams about `uuid` arriving at `socket` within `limit` (others and malformed ones dropped).
std::vector<CSsdpMessage> Collect(CUdpSocket& socket, const std::string& uuid, std::chrono::milliseconds limit,
                                  size_t enough = 1000) {
  std::vector<CSsdpMessage> got;
  const auto end = Clock::now() + limit;
  while (Clock::now() < end && got.size() < enough) {
    pollfd fd{socket.Fd(), POLLIN, 0};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (poll(&fd, 1, static_cast<int>(std::max<long long>(left, 1))) <= 0)
      continue;
    std::string data;
    CUdpPeer peer;
    while (socket.Receive(data, 9000, peer) > 0) {
      CSsdpMessage message;
      if (message.Parse(data) && message.Header("USN").find("uuid:" + uuid) == 0)
        got.push_back(message);
    }
  }
  return got;
}

CNetworkInterface Veth(const char* address) {
  CNetworkInterface entry;
  EXPECT_TRUE(CNetworkInterfaces::FindByAddress(address, entry));
  return entry;
}

size_t Count(const std::vector<CSsdpMessage>& list, const std::string& nts) {
  size_t n = 0;
  for (const auto& m : list) n += m.Header("NTS") == nts;
  return n;
}

// A searcher bound to `source` whose multicast leaves through the loopback interface.
CUdpSocket LoopbackSearcher(const char* source) {
  CUdpSocket socket;
  EXPECT_EQ(socket.Open(source, 0, false), 0);
  EXPECT_EQ(socket.SetMulticastInterface("127.0.0.1", 1, false), 0);
  return socket;
}

// A listener to the group on the other end of the pair.
CUdpSocket Observer() {
  CUdpSocket observer;
  EXPECT_EQ(observer.Open("", 1900, true), 0);
  EXPECT_EQ(observer.JoinGroup("239.255.255.250", vxmtest::kAddrB), 0);
  return observer;
}

// What a test server of `uuid` is made with: one service, a minute between its
// announcements, MX 1 at the most.
CSsdpDeviceInfo Info(const std::string& uuid) {
  return CSsdpDeviceInfo{uuid, upnptest::kDeviceType, {upnptest::kServiceType}, "Test/1", 60};
}
CSsdpServer::Options QuietOptions() {
  CSsdpServer::Options options;
  options.alive_interval = std::chrono::milliseconds(60000);
  options.max_mx = 1;
  return options;
}

const char* kSearchAll =
    "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: 1\r\nST: ssdp:all\r\n\r\n";

}  // namespace

TEST(SsdpServer, AnswersOnlySourcesOnTheSubnetAndFewSearchesASecond) {
  VXM_REQUIRE_NETNS();
  const std::string uuid = CUuid::Generate();
  CSsdpServer::Options options = QuietOptions();
  options.searches_per_second = 3;
  const CNetworkInterface loopback{"lo", if_nametoindex("lo"), "127.0.0.1", "255.0.0.0", true};
  CSsdpServer server(Info(uuid), {loopback}, 4321, "/d.xml", options);
  ASSERT_EQ(server.Start(), 0);

  // A datagram on the loopback interface claiming a source of the veth subnet
  // (as a spoofed one would) gets nothing; a source on the subnet gets its answers.
  CUdpSocket spoofed = LoopbackSearcher(vxmtest::kAddrB);
  CUdpSocket local = LoopbackSearcher("127.0.0.1");
  ASSERT_GT(spoofed.SendTo(kSearchAll, "239.255.255.250", 1900), 0);
  ASSERT_GT(local.SendTo(kSearchAll, "239.255.255.250", 1900), 0);
  EXPECT_EQ(Collect(local, uuid, std::chrono::milliseconds(1500), 4).size(), 4u);
  EXPECT_EQ(Collect(spoofed, uuid, std::chrono::milliseconds(300)).size(), 0u);

  // A burst of ten searches from one source: three are answered (four answers
  // each); another source still is.
  CUdpSocket busy = LoopbackSearcher("127.0.0.3");
  for (int i = 0; i < 10; ++i) busy.SendTo(kSearchAll, "239.255.255.250", 1900);
  CUdpSocket other = LoopbackSearcher("127.0.0.2");
  ASSERT_GT(other.SendTo(kSearchAll, "239.255.255.250", 1900), 0);
  EXPECT_EQ(Collect(busy, uuid, std::chrono::milliseconds(1200)).size(), 12u);
  EXPECT_EQ(Collect(other, uuid, std::chrono::milliseconds(200)).size(), 4u);
  server.Stop();
}

TEST(SsdpServer, AnnouncesAnswersSearchesAndSaysByeBye) {
  VXM_REQUIRE_NETNS();
  CUdpSocket observer = Observer();
  const std::string uuid = CUuid::Generate();
  CSsdpServer server(Info(uuid), {Veth(vxmtest::kAddrA)}, 4321, "/d.xml", QuietOptions());
  ASSERT_EQ(server.Start(), 0);

  auto first = Collect(observer, uuid, std::chrono::milliseconds(1500), 8);
  ASSERT_EQ(first.size(), 8u);  // byebye set, then alive set, 4 each
  EXPECT_EQ(first[0].Header("NTS"), "ssdp:byebye");
  EXPECT_EQ(first[4].Header("NTS"), "ssdp:alive");
  EXPECT_EQ(first[4].Header("LOCATION"), "http://10.254.1.1:4321/d.xml");

  // Junk first, then a real search from the other end.
  CUdpSocket searcher;
  ASSERT_EQ(searcher.Open(vxmtest::kAddrB, 0, false), 0);
  ASSERT_EQ(searcher.SetMulticastInterface(vxmtest::kAddrB, 2, false), 0);
  for (const std::string& junk : std::vector<std::string>{"", "garbage", "M-SEARCH * HTTP/1.1\r\nST\r\n\r\n", std::string(8000, 'x'),
                                 "M-SEARCH * HTTP/1.1\r\nMAN: \"ssdp:discover\"\r\nMX: abc\r\nST: ssdp:all\r\n\r\n"})
    searcher.SendTo(junk, "239.255.255.250", 1900);
  const std::string search =
      "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: 1\r\nST: ssdp:all\r\n\r\n";
  const auto sent = Clock::now();
  ASSERT_GT(searcher.SendTo(search, "239.255.255.250", 1900), 0);
  auto answers = Collect(searcher, uuid, std::chrono::milliseconds(2000), 4);
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_LT(Clock::now() - sent, std::chrono::milliseconds(1500));  // within MX
  for (const auto& a : answers) {
    EXPECT_EQ(a.Status(), 200);
    EXPECT_EQ(a.Header("LOCATION"), "http://10.254.1.1:4321/d.xml");
  }

  // A re-announcement says byebye first; stopping says byebye.
  server.ScheduleAnnouncement(std::chrono::milliseconds(0), std::chrono::milliseconds(0), true);
  auto again = Collect(observer, uuid, std::chrono::milliseconds(1500), 8);
  EXPECT_EQ(Count(again, "ssdp:byebye"), 4u);
  EXPECT_EQ(Count(again, "ssdp:alive"), 4u);
  server.Stop();
  auto last = Collect(observer, uuid, std::chrono::milliseconds(1000), 4);
  EXPECT_EQ(Count(last, "ssdp:byebye"), 4u);

  // A stopped server starts again with the same announcements.
  ASSERT_EQ(server.Start(), 0);
  auto restarted = Collect(observer, uuid, std::chrono::milliseconds(1500), 8);
  ASSERT_EQ(restarted.size(), 8u);
  EXPECT_EQ(restarted[4].Header("NTS"), "ssdp:alive");
  server.Stop();
}

// Between its announcements the server's thread sleeps: the announcements of
// other devices on its network do not wake it, a search does, and is answered.
TEST(SsdpServer, SleepsBetweenAnnouncementsWhateverOthersAnnounce) {
  VXM_REQUIRE_NETNS();
  CUdpSocket observer = Observer();
  const std::string uuid = CUuid::Generate();
  CSsdpServer server(Info(uuid), {Veth(vxmtest::kAddrA)}, 4321, "/d.xml", QuietOptions());
  ASSERT_EQ(server.Start(), 0);
  ASSERT_EQ(Collect(observer, uuid, std::chrono::milliseconds(1500), 8).size(), 8u);  // the start's sets

  const std::string thread = "SSDP " + uuid.substr(0, 10);
  const long before = vxmtest::ThreadSwitches(thread);
  CUdpSocket other;
  ASSERT_EQ(other.Open(vxmtest::kAddrB, 0, false), 0);
  ASSERT_EQ(other.SetMulticastInterface(vxmtest::kAddrB, 2, false), 0);
  const std::string notify = "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nNT: upnp:rootdevice\r\n"
                             "NTS: ssdp:alive\r\nUSN: uuid:other::upnp:rootdevice\r\n"
                             "LOCATION: http://10.254.1.2:9/d.xml\r\nCACHE-CONTROL: max-age=60\r\n\r\n";
  for (int i = 0; i < 20; ++i) {
    ASSERT_GT(other.SendTo(notify, "239.255.255.250", 1900), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_LE(vxmtest::ThreadSwitches(thread) - before, 1);  // its next announcement may fall in

  ASSERT_GT(other.SendTo(kSearchAll, "239.255.255.250", 1900), 0);
  EXPECT_EQ(Collect(other, uuid, std::chrono::milliseconds(1500), 4).size(), 4u);
  server.Stop();
}

TEST(SsdpServer, GssdpDiscoverFindsTheDevice) {
  VXM_REQUIRE_NETNS();
  upnptest::CTestDevice device(upnptest::FastOptions(vxmtest::kAddrA));
  ASSERT_EQ(device.Start(), KIT_SUCCESS);
  const std::string command = std::string("timeout 10 gssdp-discover -i ") + vxmtest::kVethB +
                              " -t urn:schemas-upnp-org:device:MediaServer:1 -n 3 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
  pclose(pipe);
  EXPECT_NE(output.find("uuid:" + device.uuid + "::urn:schemas-upnp-org:device:MediaServer:1"), std::string::npos)
      << output;
  EXPECT_NE(output.find(device.DescriptionUrl(vxmtest::kAddrA)), std::string::npos) << output;
}
