// GENA header parsing and the NOTIFY body. The exchanges themselves are in DeviceHostEventTest.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "kit/EventPublisher.h"
#include "kit/EventSubscription.h"
#include "kit/XmlReader.h"

TEST(GenaHeaders, CallbacksOnlyOnTheSubscribersOwnAddress) {
  const std::string me = "10.0.0.5";
  std::string many;
  for (int i = 0; i < 9; ++i) many += "<http://10.0.0.5:" + std::to_string(1000 + i) + "/e>";
  struct Case {
    std::string header;
    size_t accepted;
  } cases[] = {
      {"<http://10.0.0.5:4000/evt/1>", 1},
      {"<http://10.0.0.5/a><http://10.0.0.5:81/b>", 2},
      {"<http://10.0.0.6:4000/e>", 0},
      {"<http://10.0.0.6/x><http://10.0.0.5/y>", 1},
      {"<http://evil.example/x>", 0},
      {"<https://10.0.0.5/x>", 0},
      {"<http://user@10.0.0.5/x>", 0},
      {"<http://10.0.0.5:99999/x>", 0},
      {"http://10.0.0.5/x", 0},
      {"<http://10.0.0.5/x", 0},
      {"", 0},
      {many, 0},
      {"<http://10.0.0.5/" + std::string(600, 'a') + ">", 0},
  };
  for (const auto& c : cases) {
    std::vector<std::string> urls;
    EXPECT_EQ(CEventSubscription::ParseCallbacks(c.header, me, urls), c.accepted > 0) << c.header.substr(0, 60);
    EXPECT_EQ(urls.size(), c.accepted) << c.header.substr(0, 60);
  }
}

TEST(GenaHeaders, TimeoutIsClampedAndDefaulted) {
  using std::chrono::seconds;
  struct Case {
    const char* header;
    long long expected;
  } cases[] = {
      {"Second-1800", 1800}, {"second-300", 300},    {"Second-infinite", 7200},
      {"Second-99999999999999999999", 1800},          {"Second-5", 30},
      {"Second--4", 30},     {"Second-", 1800},      {"", 1800}, {"Minute-3", 1800},
      {"Second-100000", 7200},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CEventSubscription::ParseTimeout(c.header, seconds(1800), seconds(30), seconds(7200)).count(),
              c.expected)
        << c.header;
}

TEST(GenaHeaders, SequenceWrapsToOneAndPropertySetEscapes) {
  CEventSubscription sub("uuid:s", "1.2.3.4", {"http://1.2.3.4/"}, std::chrono::seconds(60));
  EXPECT_EQ(sub.NextSeq(), 0u);
  EXPECT_EQ(sub.NextSeq(), 1u);
  EXPECT_FALSE(sub.IsExpired(CEventSubscription::Clock::now()));
  EXPECT_TRUE(sub.IsExpired(CEventSubscription::Clock::now() + std::chrono::seconds(61)));

  const std::string body = CEventPublisher::PropertySet({{"A", "1"}, {"B", "<x>&"}});
  pugi::xml_document doc;
  ASSERT_EQ(CXmlReader::Parse(body, doc), 0);
  EXPECT_EQ(CXmlReader::NamespaceOf(doc.document_element()), "urn:schemas-upnp-org:event-1-0");
  EXPECT_NE(body.find("&lt;x&gt;&amp;"), std::string::npos);
}

// A publisher going away replaces the service's listener while another thread
// may be calling it: the replacement must wait for that call to end.
TEST(GenaHeaders, ReplacingTheChangeListenerWaitsForARunningCall) {
  CUpnpService service("urn:schemas-upnp-org:service:Test:1", "urn:upnp-org:serviceId:Test", "Test");
  ASSERT_EQ(service.SetScpd(R"(<scpd xmlns="urn:schemas-upnp-org:service-1-0"><serviceStateTable>
<stateVariable sendEvents="yes"><name>V</name><dataType>string</dataType></stateVariable>
</serviceStateTable></scpd>)"),
            0);
  std::atomic<bool> entered{false}, finished{false};
  service.SetChangeListener([&](CUpnpService&) {
    entered = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    finished = true;
  });
  std::thread changer([&] { service.SetStateVariable("V", "1"); });
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!entered && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
  ASSERT_TRUE(entered);
  service.SetChangeListener(nullptr);
  EXPECT_TRUE(finished);
  changer.join();
}
