// GENA over real HTTP inside the test namespace: subscription, initial and
// change events with SEQ, moderation, renewal, unsubscription, expiry and
// refusals, and the event thread that runs only while there are subscribers.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "kit/HttpClient.h"
#include "kit/HttpServer.h"
#include "kit/XmlReader.h"
#include "support/NetNs.h"
#include "UpnpTestDevice.h"

namespace {

using Clock = std::chrono::steady_clock;

struct CNotify {
  std::string sid, seq, body, path;
  Clock::time_point when;
};

// Collects the NOTIFYs sent to it; answers after `delay` when one is set.
class CEventSink : public CHttpRequestHandler {
public:
  explicit CEventSink(std::chrono::milliseconds delay = {}) : m_delay(delay) {}
  int SetupResponse(const CHttpRequest& request, CHttpResponse&) override {
    std::this_thread::sleep_for(m_delay);
    std::lock_guard lock(m_lock);
    m_got.push_back({request.Header("SID"), request.Header("SEQ"), request.Body(), request.Path(), Clock::now()});
    m_cond.notify_all();
    return request.IsMethod("NOTIFY") ? KIT_SUCCESS : KIT_ERROR_NO_SUCH_ITEM;
  }
  // Waits (at most `limit`) until `count` NOTIFYs arrived.
  std::vector<CNotify> WaitFor(size_t count, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    std::unique_lock lock(m_lock);
    m_cond.wait_for(lock, limit, [&] { return m_got.size() >= count; });
    return m_got;
  }

private:
  const std::chrono::milliseconds m_delay;
  std::mutex m_lock;
  std::condition_variable m_cond;
  std::vector<CNotify> m_got;
};

std::string Value(const std::string& body, const std::string& name) {
  pugi::xml_document doc;
  if (CXmlReader::Parse(body, doc) != 0)
    return "<bad>";
  for (pugi::xml_node property : doc.document_element().children()) {
    if (pugi::xml_node var = CXmlReader::Child(property, name))
      return var.text().get();
  }
  return "<none>";
}

// A TCP port on `address` that takes connections into its backlog and never
// answers: a subscriber's dead callback.
class CDeadPort {
public:
  explicit CDeadPort(const char* address) {
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    addr.sin_family = AF_INET;
    inet_pton(AF_INET, address, &addr.sin_addr);
    if (bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(m_fd, 64) == 0 &&
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
      m_port = ntohs(addr.sin_port);
  }
  ~CDeadPort() { close(m_fd); }
  int Port() const { return m_port; }

private:
  int m_fd = -1;
  int m_port = 0;
};

class GenaExchangeTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!vxmtest::InTestNamespace())
      GTEST_SKIP() << "needs the private test network namespace";
    StartDevice(upnptest::FastOptions(vxmtest::kAddrA));
    callback = ServeSink(sink, server);
  }
  void StartDevice(CDeviceHost::Options options) {
    if (device)
      device->Stop();
    device = std::make_unique<upnptest::CTestDevice>(std::move(options));
    ASSERT_EQ(device->Start(), KIT_SUCCESS);
    service = device->FindServiceById(upnptest::kServiceId);
  }
  // Serves `handler` on the second address; returns its callback URL.
  static std::string ServeSink(CEventSink& handler, std::unique_ptr<CHttpServer>& on) {
    CHttpServer::Options options;
    options.address = CSocketAddress(vxmtest::kAddrB, 0);
    on = std::make_unique<CHttpServer>(handler, options);
    EXPECT_EQ(on->Start(), KIT_SUCCESS);
    return "http://" + std::string(vxmtest::kAddrB) + ":" + std::to_string(on->BoundAddress().Port()) + "/cb";
  }
  void TearDown() override {
    if (device)
      device->Stop();
    if (server)
      server->Stop();
  }
  CHttpClient::Response Send(const std::string& method, CHttpHeaders headers,
                             const char* from = vxmtest::kAddrB) {
    CHttpClient::Request request;
    request.method = method;
    request.url = "http://" + std::string(vxmtest::kAddrA) + ":" + std::to_string(device->Port()) + service->EventUrl();
    request.headers = std::move(headers);
    request.localAddress = from;
    request.timeoutMs = 5000;
    CHttpClient::Response response;
    client.Send(request, response);
    return response;
  }
  CHttpHeaders NewSubscription(const std::string& callback_header, const std::string& timeout = "Second-60") {
    CHttpHeaders headers;
    headers.Set("CALLBACK", callback_header);
    headers.Set("NT", "upnp:event");
    if (!timeout.empty())
      headers.Set("TIMEOUT", timeout);
    return headers;
  }

  std::unique_ptr<upnptest::CTestDevice> device;
  CUpnpService* service = nullptr;
  CEventSink sink;
  std::unique_ptr<CHttpServer> server;
  std::string callback;
  CHttpClient client;
};

}  // namespace

TEST_F(GenaExchangeTest, InitialEventChangesWithSeqModerationRenewalAndUnsubscribe) {
  auto answer = Send("SUBSCRIBE", NewSubscription("<" + callback + ">"));
  ASSERT_EQ(answer.status, 200);
  const std::string sid = answer.headers.GetOr("SID");
  EXPECT_EQ(sid.rfind("uuid:", 0), 0u);
  EXPECT_EQ(answer.headers.GetOr("TIMEOUT"), "Second-60");
  EXPECT_TRUE(answer.headers.Has("Date"));

  auto got = sink.WaitFor(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].sid, sid);
  EXPECT_EQ(got[0].seq, "0");
  EXPECT_EQ(got[0].path, "/cb");
  EXPECT_EQ(Value(got[0].body, "SystemUpdateID"), "0");
  EXPECT_EQ(Value(got[0].body, "ContainerUpdateIDs"), "");
  EXPECT_EQ(Value(got[0].body, "A_ARG_TYPE_Text"), "<none>");  // not evented

  ASSERT_EQ(service->IncStateVariable("SystemUpdateID"), KIT_SUCCESS);
  got = sink.WaitFor(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].seq, "1");
  EXPECT_EQ(Value(got[1].body, "SystemUpdateID"), "1");
  EXPECT_EQ(Value(got[1].body, "ContainerUpdateIDs"), "<none>");

  // Moderated (600 ms): the first change goes at once, the next two are held and merged.
  service->SetStateVariable("ContainerUpdateIDs", "a,1");
  got = sink.WaitFor(3);
  ASSERT_EQ(got.size(), 3u);
  service->SetStateVariable("ContainerUpdateIDs", "a,2");
  service->SetStateVariable("ContainerUpdateIDs", "a,3");
  got = sink.WaitFor(4);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[3].seq, "3");
  EXPECT_EQ(Value(got[3].body, "ContainerUpdateIDs"), "a,3");
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(got[3].when - got[2].when).count(), 450);

  CHttpHeaders renew;
  renew.Set("SID", sid);
  renew.Set("TIMEOUT", "Second-120");
  answer = Send("SUBSCRIBE", renew);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.headers.GetOr("TIMEOUT"), "Second-120");

  CHttpHeaders cancel;
  cancel.Set("SID", sid);
  EXPECT_EQ(Send("UNSUBSCRIBE", cancel).status, 200);
  EXPECT_EQ(Send("UNSUBSCRIBE", cancel).status, 412);
  service->IncStateVariable("SystemUpdateID");
  EXPECT_EQ(sink.WaitFor(5, std::chrono::milliseconds(400)).size(), 4u);
}

// Threads of this process whose name starts with "GENA".
int GenaThreads() {
  int count = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    count += std::getline(comm, name) && name.rfind("GENA", 0) == 0;
  }
  return count;
}

// A publisher's thread runs only while the service has subscribers: none
// before the first, none once the last has gone, and a subscriber after that
// gets its initial and change events as the first did.
TEST_F(GenaExchangeTest, EventThreadRunsOnlyWhileSubscribed) {
  EXPECT_EQ(GenaThreads(), 0);
  for (int round = 0; round < 2; ++round) {
    const size_t before = sink.WaitFor(0).size();
    auto answer = Send("SUBSCRIBE", NewSubscription("<" + callback + ">"));
    ASSERT_EQ(answer.status, 200);
    ASSERT_EQ(sink.WaitFor(before + 1).size(), before + 1) << round;
    EXPECT_EQ(GenaThreads(), 1) << round;  // named once it runs: it sent the initial event
    ASSERT_EQ(service->IncStateVariable("SystemUpdateID"), KIT_SUCCESS);
    const auto got = sink.WaitFor(before + 2);
    ASSERT_EQ(got.size(), before + 2) << round;
    EXPECT_EQ(got.back().seq, "1") << round;
    CHttpHeaders cancel;
    cancel.Set("SID", answer.headers.GetOr("SID"));
    EXPECT_EQ(Send("UNSUBSCRIBE", cancel).status, 200);
    for (const auto start = Clock::now(); GenaThreads() > 0 && Clock::now() - start < std::chrono::seconds(5);)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(GenaThreads(), 0) << round;
  }
}

TEST_F(GenaExchangeTest, RefusesBadSubscriptionsCleanly) {
  std::string many;
  for (int i = 0; i < 20; ++i) many += "<" + callback + std::to_string(i) + ">";
  const std::string foreign = "<http://10.254.1.1:80/x>";  // not the subscriber's own address
  struct Case {
    const char* name;
    CHttpHeaders headers;
    int status;
  } cases[] = {
      {"no CALLBACK", [] { CHttpHeaders h; h.Set("NT", "upnp:event"); return h; }(), 412},
      {"foreign callback host", NewSubscription(foreign), 412},
      {"many URLs", NewSubscription(many), 412},
      {"not a URL list", NewSubscription(callback), 412},
      {"wrong NT", [&] { CHttpHeaders h = NewSubscription("<" + callback + ">"); h.Set("NT", "upnp:other"); return h; }(), 412},
      {"SID with CALLBACK", [&] { CHttpHeaders h = NewSubscription("<" + callback + ">"); h.Set("SID", "uuid:x"); return h; }(), 400},
      {"unknown SID", [] { CHttpHeaders h; h.Set("SID", "uuid:unknown"); return h; }(), 412},
  };
  for (auto& c : cases) EXPECT_EQ(Send("SUBSCRIBE", c.headers).status, c.status) << c.name;
  auto absurd = Send("SUBSCRIBE", NewSubscription("<" + callback + ">", "Second-99999999"));
  EXPECT_EQ(absurd.status, 200);
  EXPECT_EQ(absurd.headers.GetOr("TIMEOUT"), "Second-7200");
  // None of that stopped the device.
  EXPECT_EQ(sink.WaitFor(1).size(), 1u);
}

TEST_F(GenaExchangeTest, SubscriptionsExpire) {
  auto answer = Send("SUBSCRIBE", NewSubscription("<" + callback + ">", "Second-1"));
  ASSERT_EQ(answer.status, 200);
  EXPECT_EQ(answer.headers.GetOr("TIMEOUT"), "Second-1");
  ASSERT_EQ(sink.WaitFor(1).size(), 1u);
  std::this_thread::sleep_for(std::chrono::milliseconds(2300));
  CHttpHeaders renew;
  renew.Set("SID", answer.headers.GetOr("SID"));
  EXPECT_EQ(Send("SUBSCRIBE", renew).status, 412);
  service->IncStateVariable("SystemUpdateID");
  EXPECT_EQ(sink.WaitFor(2, std::chrono::milliseconds(300)).size(), 1u);
}

TEST_F(GenaExchangeTest, OneAddressCannotTakeEverySubscription) {
  // From an address of the tests' own clients: the suite's control points,
  // which subscribe to the devices they discover, use the two veth addresses.
  const char* from = "10.254.1.100";
  int accepted = 0, refused = 0;
  for (int i = 0; i < 66; ++i) {
    const int status =
        Send("SUBSCRIBE", NewSubscription("<http://" + std::string(from) + ":9/cb" + std::to_string(i) + ">"), from)
            .status;
    accepted += status == 200;
    refused += status == 503;
  }
  EXPECT_EQ(accepted, 8);
  EXPECT_EQ(refused, 58);
  const std::string other = "<http://" + std::string(vxmtest::kAddrA) + ":9/cb>";
  EXPECT_EQ(Send("SUBSCRIBE", NewSubscription(other), vxmtest::kAddrA).status, 200);
}

// 160 SUBSCRIBEs from twenty addresses fill the table; a control point from a
// new address still gets its subscription and its events, at the expense of
// the oldest subscription of an address holding most.
TEST_F(GenaExchangeTest, ANewAddressCanAlwaysSubscribe) {
  std::vector<std::pair<std::string, std::string>> taken;  // address, SID
  int refused = 0;
  for (int round = 0; round < 8; ++round) {
    for (int i = 100; i < 120; ++i) {
      const std::string from = "10.254.1." + std::to_string(i);
      const auto answer = Send("SUBSCRIBE", NewSubscription("<http://" + from + ":9/cb" + std::to_string(round) + ">"),
                               from.c_str());
      if (answer.status == 200)
        taken.emplace_back(from, answer.headers.GetOr("SID"));
      else
        refused += answer.status == 503;  // holds as many as any other address
    }
  }
  EXPECT_EQ(taken.size() + refused, 160u);
  EXPECT_GE(taken.size(), 64u);
  const auto answer = Send("SUBSCRIBE", NewSubscription("<" + callback + ">"));
  ASSERT_EQ(answer.status, 200);
  const std::vector<CNotify> got = sink.WaitFor(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].sid, answer.headers.GetOr("SID"));
  // All but at most 63 gave way to other addresses and the new control
  // point: no address keeps more than about its even share.
  std::map<std::string, int> live;
  int lost = 0;
  for (const auto& [from, sid] : taken) {
    CHttpHeaders renew;
    renew.Set("SID", sid);
    renew.Set("TIMEOUT", "Second-60");
    if (Send("SUBSCRIBE", renew, from.c_str()).status == 200)
      ++live[from];
    else
      lost += 1;
  }
  EXPECT_GE(lost, static_cast<int>(taken.size()) - 63);  // a few may be dropped for their dead callbacks
  for (const auto& [from, count] : live) EXPECT_LE(count, 4) << from;
}

TEST_F(GenaExchangeTest, DeadAndSlowSubscribersDelayNoOneElse) {
  CDeviceHost::Options options = upnptest::FastOptions(vxmtest::kAddrA);
  options.gena.send_timeout_ms = 500;
  options.gena.slow_ms = 250;
  options.gena.max_failures = 2;
  StartDevice(options);
  CDeadPort dead(vxmtest::kAddrB);
  ASSERT_NE(dead.Port(), 0);
  std::string dead_urls;
  for (int i = 0; i < 8; ++i)
    dead_urls += "<http://" + std::string(vxmtest::kAddrB) + ":" + std::to_string(dead.Port()) + "/d" + std::to_string(i) + ">";
  CEventSink slow_sink(std::chrono::milliseconds(400));
  std::unique_ptr<CHttpServer> slow_server;
  const std::string slow = ServeSink(slow_sink, slow_server);
  // The dead and the slow subscribe first, so a sender taking turns would serve them first.
  const std::string dead_sid = Send("SUBSCRIBE", NewSubscription(dead_urls)).headers.GetOr("SID");
  const std::string slow_sid = Send("SUBSCRIBE", NewSubscription("<" + slow + ">")).headers.GetOr("SID");
  ASSERT_FALSE(dead_sid.empty());
  ASSERT_FALSE(slow_sid.empty());
  ASSERT_EQ(Send("SUBSCRIBE", NewSubscription("<" + callback + ">")).status, 200);
  ASSERT_EQ(sink.WaitFor(1).size(), 1u);

  for (size_t n = 2; n <= 6; ++n) {
    const auto changed = Clock::now();
    service->IncStateVariable("SystemUpdateID");
    auto got = sink.WaitFor(n, std::chrono::milliseconds(2000));
    ASSERT_EQ(got.size(), n);
    EXPECT_LT(got.back().when - changed, std::chrono::milliseconds(300)) << "event " << n;
    EXPECT_EQ(got.back().seq, std::to_string(n - 1));
  }
  // Both were dropped: renewing them is refused.
  auto renewal = [&](const std::string& sid) {
    CHttpHeaders headers;
    headers.Set("SID", sid);
    return Send("SUBSCRIBE", headers).status;
  };
  const auto limit = Clock::now() + std::chrono::seconds(5);
  while ((renewal(dead_sid) != 412 || renewal(slow_sid) != 412) && Clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(renewal(dead_sid), 412);
  EXPECT_EQ(renewal(slow_sid), 412);
}
