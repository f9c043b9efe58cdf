// SSDP datagrams: parsing with limits, and the announcer's NOTIFY sets and search answers.
#include <gtest/gtest.h>

#include "kit/SsdpAnnouncer.h"
#include "kit/SsdpMessage.h"

TEST(SsdpMessage, ParsesRequestsAndResponses) {
  CSsdpMessage m;
  ASSERT_TRUE(m.Parse("M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\n"
                      "mx: 3\r\nST: ssdp:all\r\n\r\n"));
  EXPECT_TRUE(m.IsRequest());
  EXPECT_EQ(m.Method(), "M-SEARCH");
  EXPECT_EQ(m.Header("MX"), "3");
  EXPECT_EQ(m.Header("st"), "ssdp:all");
  EXPECT_FALSE(m.HasHeader("USN"));

  ASSERT_TRUE(m.Parse("HTTP/1.1 200 OK\nLOCATION: http://1.2.3.4/d.xml\nEXT:\n\n"));
  EXPECT_TRUE(m.IsResponse());
  EXPECT_EQ(m.Status(), 200);
  EXPECT_TRUE(m.HasHeader("EXT"));
  EXPECT_EQ(m.Header("LOCATION"), "http://1.2.3.4/d.xml");
  EXPECT_TRUE(m.Parse("HTTP/1.1 200\r\nST: x\r\n\r\n"));  // no reason phrase
}

TEST(SsdpMessage, RefusesMalformedDatagrams) {
  std::string many = "NOTIFY * HTTP/1.1\r\n";
  for (int i = 0; i < 100; ++i) many += "X" + std::to_string(i) + ": y\r\n";
  const std::string cases[] = {
      "",
      "\r\n\r\n",
      "garbage",
      "NOTIFY *\r\n\r\n",
      "NOTIFY * SIP/2.0\r\n\r\n",
      "NOTIFY * HTTP/1.1\r\nno colon here\r\n\r\n",
      "NOTIFY * HTTP/1.1\r\n: empty name\r\n\r\n",
      std::string("NOTIFY * HTTP/1.1\r\nA: b\0c\r\n\r\n", 28),
      "HTTP/1.1 abc OK\r\n\r\n",
      "HTTP/1.1 999 OK\r\n\r\n",
      many,
      "NOTIFY * HTTP/1.1\r\nA: " + std::string(9000, 'x') + "\r\n\r\n",
  };
  for (const auto& text : cases) {
    CSsdpMessage m;
    EXPECT_FALSE(m.Parse(text)) << text.substr(0, 60);
    EXPECT_FALSE(m.IsRequest());
  }
}

namespace {

CSsdpAnnouncer TestAnnouncer(const std::string& device_type = "urn:schemas-upnp-org:device:MediaServer:2") {
  CSsdpDeviceInfo info;
  info.uuid = "1234";
  info.device_type = device_type;
  info.service_types = {"urn:schemas-upnp-org:service:ContentDirectory:1",
                        "urn:schemas-upnp-org:service:ConnectionManager:1",
                        "urn:schemas-upnp-org:service:ContentDirectory:1"};
  info.server = "Test/1.0";
  info.max_age = 100;
  return CSsdpAnnouncer(info);
}

}  // namespace

TEST(SsdpAnnouncer, NotifySetCoversRootUuidTypeAndEachServiceOnce) {
  auto alive = TestAnnouncer().Notifications(true, "http://10.0.0.1:5/d.xml");
  ASSERT_EQ(alive.size(), 5u);
  EXPECT_EQ(alive[0].Header("NT"), "upnp:rootdevice");
  EXPECT_EQ(alive[0].Header("USN"), "uuid:1234::upnp:rootdevice");
  EXPECT_EQ(alive[1].Header("NT"), "uuid:1234");
  EXPECT_EQ(alive[1].Header("USN"), "uuid:1234");
  EXPECT_EQ(alive[2].Header("USN"), "uuid:1234::urn:schemas-upnp-org:device:MediaServer:2");
  for (const auto& m : alive) {
    EXPECT_EQ(m.Method(), "NOTIFY");
    EXPECT_EQ(m.Header("NTS"), "ssdp:alive");
    EXPECT_EQ(m.Header("LOCATION"), "http://10.0.0.1:5/d.xml");
    EXPECT_EQ(m.Header("CACHE-CONTROL"), "max-age=100");
    EXPECT_EQ(m.Header("SERVER"), "Test/1.0");
    CSsdpMessage reparsed;
    EXPECT_TRUE(reparsed.Parse(m.ToString()));
  }
  auto bye = TestAnnouncer().Notifications(false, "");
  ASSERT_EQ(bye.size(), 5u);
  EXPECT_EQ(bye[4].Header("NTS"), "ssdp:byebye");
  EXPECT_FALSE(bye[4].HasHeader("LOCATION"));
}

TEST(SsdpAnnouncer, SearchTargetsWithVersionMatching) {
  struct Case {
    const char* st;
    size_t answers;
    const char* first_st;
  } cases[] = {
      {"ssdp:all", 5, "upnp:rootdevice"},
      {"upnp:rootdevice", 1, "upnp:rootdevice"},
      {"uuid:1234", 1, "uuid:1234"},
      {"uuid:9999", 0, ""},
      {"urn:schemas-upnp-org:device:MediaServer:2", 1, "urn:schemas-upnp-org:device:MediaServer:2"},
      {"urn:schemas-upnp-org:device:MediaServer:1", 1, "urn:schemas-upnp-org:device:MediaServer:1"},
      {"urn:schemas-upnp-org:device:MediaServer:3", 0, ""},
      {"urn:schemas-upnp-org:device:MediaRenderer:1", 0, ""},
      {"urn:schemas-upnp-org:service:ConnectionManager:1", 1, "urn:schemas-upnp-org:service:ConnectionManager:1"},
      {"urn:schemas-upnp-org:service:ContentDirectory:2", 0, ""},
      {"urn:schemas-upnp-org:device:MediaServer:0", 0, ""},
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    auto answers = TestAnnouncer().SearchAnswers(c.st, "http://h/d.xml");
    ASSERT_EQ(answers.size(), c.answers) << c.st;
    if (c.answers == 0)
      continue;
    EXPECT_EQ(answers[0].Status(), 200);
    EXPECT_EQ(answers[0].Header("ST"), c.first_st);
    EXPECT_EQ(answers[0].Header("LOCATION"), "http://h/d.xml");
    EXPECT_TRUE(answers[0].HasHeader("EXT"));
    EXPECT_FALSE(answers[0].Header("DATE").empty());
  }
  auto lower = TestAnnouncer().SearchAnswers("urn:schemas-upnp-org:device:MediaServer:1", "x");
  EXPECT_EQ(lower[0].Header("USN"), "uuid:1234::urn:schemas-upnp-org:device:MediaServer:1");
}
