// Limits, slow and vanishing clients, and stopping of the HTTP server.
#include <vector>

#include "HttpServerTestSupport.h"

using namespace httptest;

namespace {

// Starts a live server, often with lowered limits, and checks over raw sockets how it treats
// stalled, idle, oversized or departing clients and how it stops. Handlers either answer briefly,
// some counting their calls, or hand out test streams whose probes record reads and destruction.
// The fixture keeps its probes in a list that handlers fill and tests poll, so access goes through
// m_lock. Tests that need a stream under way wait for its probe to appear before they close the
// socket or stop the server.
class HttpServerLimits : public CServerFixture {
protected:
  // The list keeps a share of each probe, so its destroyed flag can still be read after the stream
  // that reported to it is gone.
  std::shared_ptr<CStreamProbe> NewProbe() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_probes.push_back(std::make_shared<CStreamProbe>());
    return m_probes.back();
  }
  size_t ProbeCount() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_probes.size();
  }
  std::shared_ptr<CStreamProbe> LastProbe() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_probes.empty() ? nullptr : m_probes.back();
  }
  int Destroyed() {
    std::lock_guard<std::mutex> guard(m_lock);
    int count = 0;
    for (const auto& probe : m_probes) count += probe->destroyed ? 1 : 0;
    return count;
  }
  // Endless streams: "/flow" sends data, "/wait" never has any, "/block" blocks in Read.
  int ServeStreams(const CHttpRequest& request, CHttpResponse& response) {
    auto stream = std::make_unique<CTestStream>(NewProbe());
    stream->waiting = request.Path() == "/wait";
    stream->blocking = request.Path() == "/block";
    response.SetStreamBody(std::move(stream));
    return KIT_SUCCESS;
  }

  std::mutex m_lock;
  std::vector<std::shared_ptr<CStreamProbe>> m_probes;
};

TEST_F(HttpServerLimits, AReaderThatStopsReadingHoldsUpNoOtherClient) {
  StartServer([this](const CHttpRequest& request, CHttpResponse& response) {
    if (request.Path() == "/small") {
      response.SetBody("small");
      return KIT_SUCCESS;
    }
    return ServeStreams(request, response);
  });
  // The small receive buffer fills soon, and as nothing is read from this socket the server can no
  // longer push data out.
  CRawSocket stalled = Connect(nullptr, 4096);
  ASSERT_TRUE(stalled.Send("GET /flow HTTP/1.1\r\nHost: h\r\n\r\n"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  auto start = Clock::now();
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(Exchange("GET /small HTTP/1.1\r\nHost: h\r\n\r\n").body, "small");
  EXPECT_LT(MsSince(start), 2000);
  EXPECT_EQ(Destroyed(), 0);  // the stalled answer is still open
}

TEST_F(HttpServerLimits, ParallelConnectionsAreHeldOrRefusedAtTheCap) {
  CHttpServer::Options options;
  options.maxConnections = 50;
  // Zero lifts the cap per address; all 200 clients share one, so otherwise that cap could refuse
  // them before the total of 50 is reached.
  options.maxConnectionsPerClient = 0;
  std::atomic<int> running{0}, most{0};
  StartServer(
      [&](const CHttpRequest&, CHttpResponse& response) {
        int now = ++running;
        // Raises most to now without a lock. A failed exchange loads the current value into seen,
        // so the loop decides afresh: if this thread holds 4 and another has just stored 5, seen
        // becomes 5 and the loop ends.
        for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        --running;
        response.SetBody("done");
        return KIT_SUCCESS;
      },
      options);
  constexpr int kClients = 200;
  std::atomic<int> served{0}, refused{0}, hung{0};
  std::vector<std::thread> clients;
  auto start = Clock::now();
  for (int i = 0; i < kClients; ++i)
    clients.emplace_back([&] {
      CRawSocket socket = Connect();
      // A refusal can show at connect, at send or, below, as a close before a complete answer;
      // each client adds to exactly one counter.
      if (!socket.IsOpen() || !socket.Send("GET / HTTP/1.1\r\nHost: h\r\n\r\n")) {
        ++refused;
        return;
      }
      CRawAnswer answer = ReadAnswer(socket, 8000);
      if (answer.complete && answer.body == "done")
        ++served;
      else if (answer.closed)
        ++refused;
      else
        ++hung;
    });
  for (std::thread& client : clients) client.join();
  EXPECT_EQ(hung, 0);
  EXPECT_EQ(served + refused, kClients);
  EXPECT_GE(served, 50);
  EXPECT_LE(most, 50);
  EXPECT_LT(MsSince(start), 8000);
  RecordProperty("served", served.load());
  RecordProperty("refused", refused.load());
}

TEST_F(HttpServerLimits, ConnectionsPerClientAddressAreCapped) {
  CHttpServer::Options options;
  options.maxConnectionsPerClient = 3;
  StartServer([](const CHttpRequest&, CHttpResponse& response) {
    response.SetBody("ok");
    return KIT_SUCCESS;
  }, options);
  std::vector<CRawSocket> idle;
  // These sockets send nothing, so the cap must count open connections and not requests.
  for (int i = 0; i < 3; ++i) idle.push_back(Connect());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  CRawSocket fourth = Connect();
  fourth.Send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  CRawAnswer refused = ReadAnswer(fourth, 2000);
  EXPECT_TRUE(refused.closed);
  // Status 0 with a close means the server sent no HTTP answer at all, not even an error.
  EXPECT_EQ(refused.status, 0);
  // Another loopback address counts as another client, though it is the same machine.
  CRawSocket other = Connect("127.0.0.2");
  ASSERT_TRUE(other.IsOpen());
  other.Send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_EQ(ReadAnswer(other).body, "ok");
}

TEST_F(HttpServerLimits, OversizedHeadersAreRefused) {
  CHttpServer::Options options;
  options.maxHeaderBytes = 8192;
  std::atomic<int> calls{0};
  StartServer([&](const CHttpRequest&, CHttpResponse&) {
    ++calls;
    return KIT_SUCCESS;
  }, options);
  // The head is 7037 bytes, 7000 of fill and 37 around it, and stays below 8192.
  EXPECT_EQ(Exchange("GET / HTTP/1.1\r\nHost: h\r\nX-Fill: " + std::string(7000, 'a') + "\r\n\r\n").status,
            200);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(Exchange("GET / HTTP/1.1\r\nHost: h\r\nX-Fill: " + std::string(20000, 'a') + "\r\n\r\n").status,
            431);
  // The request line counts towards the limit too, so a long target gets 431 here and not 414.
  EXPECT_EQ(Exchange("GET /" + std::string(20000, 'p') + " HTTP/1.1\r\nHost: h\r\n\r\n").status, 431);
  // Far beyond the connection's memory: refused by libmicrohttpd itself.
  std::string many = "GET / HTTP/1.1\r\nHost: h\r\n";
  for (int i = 0; i < 400; ++i) many += "X-" + std::to_string(i) + ": " + std::string(1000, 'b') + "\r\n";
  CRawAnswer giant = Exchange(many + "\r\n");
  EXPECT_TRUE(giant.status == 431 || giant.status == 414 || giant.closed) << giant.status;
  EXPECT_EQ(calls, 1);
}

// The connection's memory holds a head up to the default limit.
TEST_F(HttpServerLimits, HeadsUpToTheDefaultLimitAreAnswered) {
  StartServer([](const CHttpRequest& request, CHttpResponse& response) {
    response.SetBody(std::to_string(request.Headers().Get("X-Fill") ? request.Headers().Get("X-Fill")->size() : 0));
    return KIT_SUCCESS;
  }, CHttpServer::Options());
  // With the 37 bytes around it, a fill of 16300 makes a head of 16337 bytes, 47 short of 16 KiB.
  const struct {
    size_t fill;
    int status;
  } cases[] = {{100, 200}, {15 * 1024, 200}, {16300, 200}, {20 * 1024, 431}};
  for (const auto& c : cases) {
    CRawAnswer answer = Exchange("GET / HTTP/1.1\r\nHost: h\r\nX-Fill: " + std::string(c.fill, 'a') + "\r\n\r\n");
    EXPECT_EQ(answer.status, c.status) << c.fill;
    if (c.status == 200) {
      EXPECT_EQ(answer.body, std::to_string(c.fill));
    }
  }
}

TEST_F(HttpServerLimits, OversizedBodiesAreRefused) {
  CHttpServer::Options options;
  options.maxBodyBytes = 64 * 1024;
  std::atomic<int> calls{0};
  std::mutex lock;
  std::string seen;
  StartServer([&](const CHttpRequest& request, CHttpResponse&) {
    ++calls;
    std::lock_guard<std::mutex> guard(lock);
    seen = request.Body();
    return KIT_SUCCESS;
  }, options);
  std::string atCap(64 * 1024, 'c');
  EXPECT_EQ(Exchange("POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 65536\r\n\r\n" + atCap).status, 200);
  {
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(seen, atCap);
  }
  // Refused on the announced length, before any of the body is sent.
  CRawAnswer declared = Exchange("POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 100000\r\n\r\n");
  EXPECT_EQ(declared.status, 413);
  std::string chunked = "POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n";
  // Chunk sizes are hexadecimal: 2800 is 10240 bytes. Six chunks make 61440, still under the cap,
  // and the seventh brings 71680, so the excess shows only while the body is being read.
  for (int i = 0; i < 10; ++i) chunked += "2800\r\n" + std::string(0x2800, 'd') + "\r\n";
  CRawAnswer streamed = Exchange(chunked + "0\r\n\r\n");
  EXPECT_EQ(streamed.status, 413);
  EXPECT_EQ(calls, 1);
}

TEST_F(HttpServerLimits, IdleTimeoutSparesSlowSourcesButNotIdleClients) {
  CHttpServer::Options options;
  options.idleTimeoutSeconds = 1;
  auto probe = std::make_shared<CStreamProbe>();
  StartServer([&](const CHttpRequest& request, CHttpResponse& response) {
    if (request.Path() == "/slow-handler") {
      // More than twice the idle time-out passes without a byte in either direction, yet the
      // answer must still arrive.
      std::this_thread::sleep_for(std::chrono::milliseconds(2200));
      response.SetBody("late");
      return KIT_SUCCESS;
    }
    auto stream = std::make_unique<CTestStream>(probe, 2);
    stream->pauseMs = 1100;  // two pieces, each after a pause longer than the time-out
    stream->piece = 1;
    response.SetStreamBody(std::move(stream));
    response.SetContentLength(2);
    return KIT_SUCCESS;
  }, options);
  // Opened before the slow requests, so it stays silent for the more than two seconds they take.
  CRawSocket idle = Connect();
  std::thread slowHandler([&] { EXPECT_EQ(Exchange("GET /slow-handler HTTP/1.1\r\nHost: h\r\n\r\n").body, "late"); });
  CRawAnswer slowStream = Exchange("GET /slow-stream HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_TRUE(slowStream.complete);
  EXPECT_EQ(slowStream.body, "ab");
  slowHandler.join();
  std::string nothing;
  EXPECT_TRUE(idle.ReadToClose(nothing, 1000));  // long closed by now
}

TEST_F(HttpServerLimits, AStalledReaderIsDroppedAfterTheIdleTimeout) {
  CHttpServer::Options options;
  options.idleTimeoutSeconds = 1;
  StartServer([this](const CHttpRequest& request, CHttpResponse& response) {
    return ServeStreams(request, response);
  }, options);
  CRawSocket stalled = Connect(nullptr, 4096);
  ASSERT_TRUE(stalled.Send("GET /flow HTTP/1.1\r\nHost: h\r\n\r\n"));
  auto start = Clock::now();
  while (Destroyed() == 0 && MsSince(start) < 4000) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(Destroyed(), 1);
  // A stream cut right away would also count as destroyed, so this rules out a drop long before
  // the one second is up.
  EXPECT_GE(MsSince(start), 800);
}

TEST_F(HttpServerLimits, AClientThatLeavesMidStreamFreesItsStreamAtOnce) {
  StartServer([this](const CHttpRequest& request, CHttpResponse& response) {
    return ServeStreams(request, response);
  });
  for (const char* path : {"/flow", "/wait"}) {
    // Lets the wait below tell this round's probe from the one of the round before, which is
    // already destroyed.
    size_t before = ProbeCount();
    CRawSocket socket = Connect();
    ASSERT_TRUE(socket.Send(std::string("GET ") + path + " HTTP/1.1\r\nHost: h\r\n\r\n"));
    std::string got;
    while (got.size() < 100000 && std::string_view(path) == "/flow") socket.Receive(got, 1000);
    // LastProbe is only dereferenced once the count has grown, so it cannot be null. Three reads
    // show that the server is asking the stream for data before the client leaves.
    while (ProbeCount() == before || LastProbe()->reads < 3)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto probe = LastProbe();
    EXPECT_FALSE(probe->destroyed) << path;
    // Taken before the close, so the 200 ms below cover the close itself; they run to the time the
    // probe noted, not to when the 2 ms poll saw it.
    long long closedAt = NowMs();
    socket.Close();
    auto start = Clock::now();
    while (!probe->destroyed && MsSince(start) < 2000) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(probe->destroyed) << path;
    EXPECT_LT(probe->destroyedAtMs - closedAt, 200) << path;
  }
}

TEST_F(HttpServerLimits, StopWithFiftyOpenStreamsTakesUnderASecond) {
  CHttpServer::Options options;
  options.maxConnectionsPerClient = 0;  // fifty from one address
  StartServer([this](const CHttpRequest& request, CHttpResponse& response) {
    return ServeStreams(request, response);
  }, options);
  std::vector<CRawSocket> clients;
  const char* paths[] = {"/flow", "/wait", "/block"};
  for (int i = 0; i < 50; ++i) {
    // The paths take turns: 17 clients each ask for "/flow" and "/wait" and 16 for "/block", so
    // Stop meets sending, waiting and blocked streams together.
    clients.push_back(Connect(nullptr, 4096));
    ASSERT_TRUE(clients.back().Send(std::string("GET ") + paths[i % 3] + " HTTP/1.1\r\nHost: h\r\n\r\n"));
  }
  auto start = Clock::now();
  while ((ProbeCount() < 50 || Destroyed() > 0) && MsSince(start) < 3000)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(ProbeCount(), 50u);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto stopStart = Clock::now();
  m_server->Stop();
  EXPECT_LT(MsSince(stopStart), 1000);
  // Checked without waiting: the streams must be gone by the time Stop returns.
  EXPECT_EQ(Destroyed(), 50);
  EXPECT_FALSE(m_server->IsRunning());
}

}  // namespace
