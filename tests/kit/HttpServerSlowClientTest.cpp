// Clients that hold connection slots: slow request heads and bodies, quiet
// connections when every slot is taken, a player that pauses by no longer
// reading; and malformed request heads.
#include <vector>

#include "HttpServerTestSupport.h"

using namespace httptest;
using namespace std::chrono_literals;

namespace {

class HttpServerSlowClients : public CServerFixture {
protected:
  // Short limits; answers "ok" (or a 4 MB stream at "/stream").
  void StartShort(CHttpServer::Options options = {}) {
    options.headerTimeout = 400ms;
    options.bodyTimeout = 400ms;
    options.bodyBytesPerSecond = 1024;
    StartServer([](const CHttpRequest& request, CHttpResponse& response) {
      if (request.Path() == "/stream") {
        response.SetStreamBody(std::make_unique<CTestStream>(std::make_shared<CStreamProbe>(), kStream));
        response.SetContentLength(kStream);
        if (request.HasQuery()) response.SetIdleTimeout(30);
        return KIT_SUCCESS;
      }
      response.SetBody("ok");
      return KIT_SUCCESS;
    }, options);
  }
  // Sends `pieces` one by one, `gap` apart, while the connection lasts; the
  // time until the server closed it, or -1 when it never did.
  static long long TrickleUntilClosed(const CRawSocket& socket, const std::vector<std::string>& pieces,
                                      std::chrono::milliseconds gap) {
    auto start = Clock::now();
    for (const std::string& piece : pieces) {
      if (!socket.Send(piece)) return MsSince(start);
      std::string got;
      int state = socket.Receive(got, static_cast<int>(gap.count()));
      if (state == 0 || state == -1) return MsSince(start);
    }
    return -1;
  }
  static constexpr long long kStream = 4 * 1024 * 1024;
};

TEST_F(HttpServerSlowClients, ARequestHeadTrickledByteByByteIsCut) {
  StartShort();
  CRawSocket socket = Connect();
  std::vector<std::string> pieces{"GET / HTTP/1.1\r\n"};
  for (int i = 0; i < 30; ++i) pieces.push_back("X-" + std::to_string(i) + ": a\r\n");
  const long long closedAfter = TrickleUntilClosed(socket, pieces, 100ms);
  EXPECT_GE(closedAfter, 300);
  EXPECT_LE(closedAfter, 1500);
}

TEST_F(HttpServerSlowClients, ABodyTrickledSlowerThanItsLengthAllowsIsCut) {
  StartShort();
  CRawSocket socket = Connect();
  // 1000 bytes at 1 KB/s or faster need the floor plus one second at most.
  std::vector<std::string> pieces{"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 1000\r\n\r\n"};
  for (int i = 0; i < 60; ++i) pieces.push_back(std::string(10, 'b'));
  const long long closedAfter = TrickleUntilClosed(socket, pieces, 50ms);
  EXPECT_GE(closedAfter, 1200);
  EXPECT_LE(closedAfter, 2500);
  // A body in time is fine.
  CRawSocket quick = Connect();
  ASSERT_TRUE(quick.Send("POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 1000\r\n\r\n"));
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(quick.Send(std::string(1000, 'b')));
  EXPECT_EQ(ReadAnswer(quick).body, "ok");
}

TEST_F(HttpServerSlowClients, KeptAliveConnectionsAndLongAnswersAreNotCut) {
  StartShort();
  CRawSocket socket = Connect();
  ASSERT_TRUE(socket.Send("GET / HTTP/1.1\r\nHost: h\r\n\r\n"));
  EXPECT_EQ(ReadAnswer(socket).body, "ok");
  std::this_thread::sleep_for(700ms);  // waiting for the next request is no slow request
  ASSERT_TRUE(socket.Send("GET /stream HTTP/1.1\r\nHost: h\r\n\r\n"));
  // Read the stream slowly enough that it outlasts every request limit.
  std::string head;
  auto start = Clock::now();
  long long got = 0;
  while (MsSince(start) < 8000 && got < kStream + 40) {
    std::string piece;
    int state = socket.Receive(piece, 200, 16 * 1024);
    if (state == 0 || state == -1) break;
    got += static_cast<long long>(piece.size());
    std::this_thread::sleep_for(3ms);
  }
  EXPECT_GT(MsSince(start), 500);
  EXPECT_GT(got, kStream);
}

TEST_F(HttpServerSlowClients, AQuietConnectionGivesWayWhenEverySlotIsTaken) {
  CHttpServer::Options options;
  options.maxConnections = 4;
  options.maxConnectionsPerClient = 0;
  options.quietTime = 300ms;
  options.headerTimeout = 20000ms;
  StartServer([](const CHttpRequest&, CHttpResponse& response) {
    response.SetBody("ok");
    return KIT_SUCCESS;
  }, options);
  std::vector<CRawSocket> holders;
  for (int i = 0; i < 4; ++i) {
    holders.push_back(Connect());
    ASSERT_TRUE(holders.back().Send("GET / HTTP/1.1\r\n"));
  }
  std::this_thread::sleep_for(100ms);
  // Not quiet long enough yet: the newcomer is refused.
  CRawAnswer early = Exchange("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_TRUE(early.closed);
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(Exchange("GET / HTTP/1.1\r\nHost: h\r\n\r\n").body, "ok");
  int closed = 0;
  for (CRawSocket& holder : holders) {
    std::string got;
    int state = holder.Receive(got, 200);
    closed += state == 0 || state == -1 ? 1 : 0;
  }
  EXPECT_GE(closed, 1);
}

TEST_F(HttpServerSlowClients, APausedPlayerKeepsItsStream) {
  CHttpServer::Options options;
  options.idleTimeoutSeconds = 1;
  StartShort(options);
  for (const char* target : {"/stream?paused", "/stream"}) {
    CRawSocket socket = Connect(nullptr, 4096);
    ASSERT_TRUE(socket.Send(std::string("GET ") + target + " HTTP/1.1\r\nHost: h\r\n\r\n"));
    std::string data;
    ASSERT_EQ(socket.Receive(data, 2000), 1);
    std::this_thread::sleep_for(1700ms);  // paused, longer than the server's idle time-out
    auto start = Clock::now();
    bool closed = false;
    while (data.size() < static_cast<size_t>(kStream) && MsSince(start) < 10000 && !closed) {
      int state = socket.Receive(data, 200, 256 * 1024);
      closed = state == 0 || state == -1;
    }
    const bool whole = data.size() > static_cast<size_t>(kStream);
    EXPECT_EQ(whole, std::string(target) == "/stream?paused") << target << " " << data.size();
    if (whole) {
      // Back to the server's idle time-out once the answer is done.
      std::string rest;
      EXPECT_TRUE(socket.ReadToClose(rest, 2500));
    }
  }
  // Stopping does not wait for a paused player.
  CRawSocket paused = Connect(nullptr, 4096);
  ASSERT_TRUE(paused.Send("GET /stream?paused HTTP/1.1\r\nHost: h\r\n\r\n"));
  std::string some;
  ASSERT_EQ(paused.Receive(some, 2000), 1);
  const auto stopping = Clock::now();
  m_server->Stop();
  EXPECT_LT(MsSince(stopping), 1500);
}

TEST_F(HttpServerSlowClients, MalformedRequestHeadsAreRefused) {
  CHttpServer::Options options;
  options.maxBodyBytes = 64 * 1024;
  std::atomic<int> calls{0};
  StartServer([&](const CHttpRequest&, CHttpResponse& response) {
    ++calls;
    response.SetBody("ok");
    return KIT_SUCCESS;
  }, options);
  std::string chunked = "POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n";
  for (int i = 0; i < 10; ++i) chunked += "2800\r\n" + std::string(0x2800, 'd') + "\r\n";
  const struct {
    std::string request;
    int status;
  } cases[] = {
      {chunked + "0\r\n\r\n", 413},
      {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 1000000000000000000\r\n\r\nabc", 413},
      {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", 400},
      {std::string("GET /a\0/../b HTTP/1.1\r\nHost: h\r\n\r\n", 34), 400},
      {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\nabc", 200},
  };
  for (const auto& entry : cases) {
    CRawAnswer answer = Exchange(entry.request);
    EXPECT_EQ(answer.status, entry.status) << entry.request.substr(0, 60);
  }
  EXPECT_EQ(calls, 1);
}

TEST(HttpServerDefaults, ConnectionsPerClientStayWellBelowTheTotal) {
  CHttpServer::Options options;
  EXPECT_LE(options.maxConnectionsPerClient * 8, options.maxConnections);
  EXPECT_LE(options.headerTimeout, std::chrono::milliseconds(10000));
}

}  // namespace
