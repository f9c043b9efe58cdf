// Clients that hold connection slots: slow request heads and bodies, quiet
// connections when every slot is taken, a player that pauses by no longer
// reading; and malformed request heads.
#include <netinet/tcp.h>

#include <algorithm>
#include <map>
#include <mutex>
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

// Endless streams at "/s?NAME", each recorded by name.
class HttpServerStalledAnswers : public CServerFixture {
protected:
  void StartStreams(CHttpServer::Options options) {
    StartServer([this](const CHttpRequest& request, CHttpResponse& response) {
      if (!request.HasQuery()) {
        response.SetBody("ok");
        return KIT_SUCCESS;
      }
      auto probe = std::make_shared<CStreamProbe>();
      {
        std::lock_guard<std::mutex> guard(m_lock);
        m_streams[request.Query()] = probe;
      }
      response.SetStreamBody(std::make_unique<CTestStream>(probe));
      response.SetIdleTimeout(0);  // as a media answer: a paused player keeps it
      return KIT_SUCCESS;
    }, options);
  }
  // Streams whose name starts with `prefix` that ended.
  int Ended(const std::string& prefix) {
    std::lock_guard<std::mutex> guard(m_lock);
    int count = 0;
    for (const auto& [name, probe] : m_streams) count += name.rfind(prefix, 0) == 0 && probe->destroyed;
    return count;
  }
  // Asks for the stream `name` from `source` and reads its first kilobyte.
  CRawSocket Open(const char* source, const std::string& name, CRawSocket socket = {}) {
    if (!socket.IsOpen()) socket = Connect(source, 4096);
    EXPECT_TRUE(socket.Send("GET /s?" + name + " HTTP/1.1\r\nHost: h\r\n\r\n"));
    std::string first;
    EXPECT_EQ(socket.Receive(first, 2000, 1024), 1) << name;
    return socket;
  }
  // A reader that lets a few bytes through at a time: the smallest segments
  // and a receive buffer of `buffer` (the smallest by default), so that each
  // small read opens the window again.
  CRawSocket Trickler(const char* source, int buffer = 1) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int segment = 88;
    ::setsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof segment);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    sockaddr_in local{}, remote{};
    local.sin_family = remote.sin_family = AF_INET;
    inet_pton(AF_INET, source, &local.sin_addr);
    inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    remote.sin_port = htons(m_port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
      ::close(fd);
      return {};
    }
    return CRawSocket(fd);
  }

  std::mutex m_lock;
  std::map<std::string, std::shared_ptr<CStreamProbe>> m_streams;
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

// A player that stops reading for longer than the server's idle time-out
// loses a plain stream, and keeps one whose answer set a longer time-out of
// its own. Each wait is on what the server did (its stream object ending), so
// a loaded machine only makes the test slower.
TEST_F(HttpServerSlowClients, APausedPlayerKeepsItsStream) {
  CHttpServer::Options options;
  options.idleTimeoutSeconds = 1;
  std::mutex lock;
  std::map<std::string, std::shared_ptr<CStreamProbe>> probes;  // by target
  StartServer([&](const CHttpRequest& request, CHttpResponse& response) {
    auto probe = std::make_shared<CStreamProbe>();
    {
      std::lock_guard<std::mutex> guard(lock);
      probes[request.Target()] = probe;
    }
    response.SetStreamBody(std::make_unique<CTestStream>(probe, kStream));
    response.SetContentLength(kStream);
    if (request.HasQuery()) response.SetIdleTimeout(30);
    return KIT_SUCCESS;
  }, options);
  auto probeOf = [&](const std::string& target) {
    std::lock_guard<std::mutex> guard(lock);
    return probes[target];
  };
  // Sends a GET for `target` on a connection with a small receive buffer and
  // waits for the answer's first bytes.
  auto open = [&](const std::string& target, std::string& data) {
    CRawSocket socket = Connect(nullptr, 4096);
    EXPECT_TRUE(socket.Send("GET " + target + " HTTP/1.1\r\nHost: h\r\n\r\n"));
    EXPECT_EQ(socket.Receive(data, 10000), 1) << target;
    return socket;
  };
  // Reads until the whole answer is in, the server closed, or 60 s passed.
  auto readOn = [](const CRawSocket& socket, std::string& data) {
    const auto start = Clock::now();
    while (data.size() < static_cast<size_t>(kStream) && MsSince(start) < 60000) {
      const int state = socket.Receive(data, 200, 256 * 1024);
      if (state == 0 || state == -1) return false;
    }
    return data.size() > static_cast<size_t>(kStream);
  };

  // A plain stream: the server ends it while its reader pauses.
  std::string plainData;
  CRawSocket plain = open("/stream", plainData);
  const auto pausing = Clock::now();
  for (int i = 0; i < 1000 && !probeOf("/stream")->destroyed; ++i) std::this_thread::sleep_for(20ms);
  const long long cutAfter = MsSince(pausing);
  ASSERT_TRUE(probeOf("/stream")->destroyed) << "a paused plain stream was never ended";
  EXPECT_FALSE(readOn(plain, plainData)) << plainData.size();

  // A stream with a time-out of its own outlives a longer pause than the one
  // that ended the plain stream, then arrives whole.
  std::string data;
  CRawSocket socket = open("/stream?paused", data);
  std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp(2 * cutAfter, 2000LL, 15000LL)));
  EXPECT_FALSE(probeOf("/stream?paused")->destroyed);
  EXPECT_TRUE(readOn(socket, data)) << data.size();
  // Back to the server's idle time-out once the answer is done (its own
  // would keep the connection for 30 s).
  std::string rest;
  EXPECT_TRUE(socket.ReadToClose(rest, 10000));

  // Stopping does not wait for a paused player.
  std::string some;
  CRawSocket paused = open("/stream?again", some);
  const auto stopping = Clock::now();
  m_server->Stop();
  EXPECT_LT(MsSince(stopping), 5000);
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

// Every slot held by heads that trickle in from six addresses: once they are
// a second old, a newcomer makes the slowest give way and is answered at once.
TEST_F(HttpServerSlowClients, TrickledHeadsGiveWayToANormalClient) {
  CHttpServer::Options options;
  options.maxConnections = 24;
  options.maxConnectionsPerClient = 8;
  options.headerTimeout = 20000ms;
  StartServer([](const CHttpRequest&, CHttpResponse& response) {
    response.SetBody("ok");
    return KIT_SUCCESS;
  }, options);
  std::vector<CRawSocket> heads;
  for (int i = 0; i < 24; ++i) {
    const std::string source = "127.0.0." + std::to_string(10 + i % 6);
    heads.push_back(Connect(source.c_str()));
    ASSERT_TRUE(heads.back().Send("GET / HTTP/1.1\r\nX-Slow: "));
  }
  std::atomic<bool> trickling{true};
  std::thread trickle([&] {
    for (int round = 0; trickling && round < 80; ++round) {
      for (CRawSocket& head : heads) head.Send("a");
      std::this_thread::sleep_for(250ms);
    }
  });
  std::this_thread::sleep_for(1500ms);
  const auto start = Clock::now();
  CRawSocket client = Connect("127.0.0.2");
  ASSERT_TRUE(client.Send("GET / HTTP/1.1\r\nHost: h\r\n\r\n"));
  const CRawAnswer answer = ReadAnswer(client, 3000);
  const long long took = MsSince(start);
  trickling = false;
  trickle.join();
  EXPECT_EQ(answer.body, "ok");
  EXPECT_LT(took, 1000);
}

// Readers that stop reading hold the table; a busy table takes no more from an
// address that holds half its share; a newcomer from another address takes the
// slot of the longest-stalled reader of the address holding most, and no other.
TEST_F(HttpServerSlowClients, AStalledReaderOfTheBusiestAddressGivesWayToANewAddress) {
  CHttpServer::Options options;
  options.maxConnections = 12;
  options.maxConnectionsPerClient = 8;
  options.stallTime = 500ms;
  std::mutex lock;
  std::map<std::string, std::shared_ptr<CStreamProbe>> streams;
  StartServer([&](const CHttpRequest& request, CHttpResponse& response) {
    if (!request.HasQuery()) {
      response.SetBody("ok");
      return KIT_SUCCESS;
    }
    auto probe = std::make_shared<CStreamProbe>();
    {
      std::lock_guard<std::mutex> guard(lock);
      streams[request.Query()] = probe;
    }
    response.SetStreamBody(std::make_unique<CTestStream>(probe));  // endless
    response.SetIdleTimeout(0);
    return KIT_SUCCESS;
  }, options);
  auto destroyed = [&](const std::string& prefix) {
    std::lock_guard<std::mutex> guard(lock);
    int count = 0;
    for (const auto& [name, probe] : streams) count += name.rfind(prefix, 0) == 0 && probe->destroyed;
    return count;
  };
  // Stalled readers: eight from one address, four from another (the table is
  // then full); a ninth and a fifth are refused.
  const struct {
    const char* source;
    const char* name;
    int count;
  } readers[] = {{"127.0.0.10", "a", 8}, {"127.0.0.11", "b", 4}};
  std::vector<CRawSocket> stalled;
  for (const auto& reader : readers) {
    for (int i = 0; i < reader.count; ++i) {
      stalled.push_back(Connect(reader.source, 4096));
      ASSERT_TRUE(stalled.back().Send(std::string("GET /s?") + reader.name + std::to_string(i) +
                                      " HTTP/1.1\r\nHost: h\r\n\r\n"));
      std::string first;
      ASSERT_EQ(stalled.back().Receive(first, 2000, 1024), 1) << reader.name << i;
    }
  }
  for (const auto& reader : readers) {
    CRawSocket extra = Connect(reader.source);
    extra.Send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_TRUE(ReadAnswer(extra, 2000).closed) << reader.source;
  }
  std::this_thread::sleep_for(1200ms);  // every reader stalled longer than stallTime
  EXPECT_EQ(destroyed(""), 0);  // a full table alone cuts nobody
  const auto start = Clock::now();
  CRawSocket client = Connect("127.0.0.2");
  ASSERT_TRUE(client.Send("GET / HTTP/1.1\r\nHost: h\r\n\r\n"));
  EXPECT_EQ(ReadAnswer(client, 3000).body, "ok");
  EXPECT_LT(MsSince(start), 1000);
  for (int i = 0; i < 100 && destroyed("a") == 0; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(destroyed("a"), 1);
  EXPECT_EQ(destroyed("b"), 0);
}

// An address holding its share of stalled readers: its next request takes
// the slot of its own longest stalled one and is answered at once; another
// address loses nothing, and neither does an address whose readers still read.
TEST_F(HttpServerStalledAnswers, AnAddressAtItsShareGivesUpItsOwnStalledReader) {
  CHttpServer::Options options;
  options.maxConnectionsPerClient = 4;
  options.stallTime = 1000ms;
  StartStreams(options);
  std::vector<CRawSocket> readers;
  for (int i = 0; i < 4; ++i) readers.push_back(Open("127.0.0.10", "a" + std::to_string(i)));
  for (int i = 0; i < 2; ++i) readers.push_back(Open("127.0.0.11", "b" + std::to_string(i)));
  // Fresh readers give nothing up: the fifth of the address is refused.
  CRawSocket early = Connect("127.0.0.10");
  early.Send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_TRUE(ReadAnswer(early, 2000).closed);
  std::this_thread::sleep_for(2000ms);  // every reader stalled longer than stallTime
  // Three new connections, each kept open: each takes the slot of a reader.
  std::vector<CRawSocket> clients;
  for (int round = 0; round < 3; ++round) {
    const auto start = Clock::now();
    clients.push_back(Connect("127.0.0.10"));
    ASSERT_TRUE(clients.back().Send("GET / HTTP/1.1\r\nHost: h\r\n\r\n"));
    EXPECT_EQ(ReadAnswer(clients.back(), 3000, true).status, 200) << round;
    EXPECT_LT(MsSince(start), 1000) << round;
  }
  for (int i = 0; i < 100 && Ended("a") < 3; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(Ended("a"), 3);
  EXPECT_EQ(Ended("b"), 0);
}

// A reader that reads nothing for the stall limit loses its answer (its
// thread and slot), table full or not; one that pauses for less and reads
// on keeps it.
TEST_F(HttpServerStalledAnswers, AnAnswerStalledForTheLimitIsClosed) {
  CHttpServer::Options options;
  options.stallLimit = 1500ms;
  StartStreams(options);
  const auto start = Clock::now();
  CRawSocket abandoned = Open("127.0.0.10", "abandoned");
  CRawSocket paused = Open("127.0.0.11", "paused");
  std::this_thread::sleep_for(1000ms);
  std::string more;
  long long got = 0;
  // The pause ends: the player reads on for a second and a half.
  for (const auto resumed = Clock::now(); Clock::now() - resumed < 1500ms;) {
    more.clear();
    if (paused.Receive(more, 200, 65536) <= 0 && more.empty()) break;
    got += static_cast<long long>(more.size());
  }
  EXPECT_GT(got, 65536);
  for (int i = 0; i < 200 && Ended("abandoned") == 0; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(Ended("abandoned"), 1);
  EXPECT_GE(MsSince(start), 1500);
  EXPECT_EQ(Ended("paused"), 0);
}

// Readers that let a hundred bytes through every 200 ms from two addresses
// hold every slot: they never stall, but they take less than the floor over
// the window, so a newcomer takes the slot of one of the address holding most;
// without a floor, it is refused.
TEST_F(HttpServerStalledAnswers, TricklingReadersBelowTheFloorGiveWayWhenEverySlotIsTaken) {
  for (const unsigned long long floor : {0ULL, 1024ULL}) {
    SCOPED_TRACE(floor);
    CHttpServer::Options options;
    options.maxConnections = 6;
    options.maxConnectionsPerClient = 4;
    options.answerBytesPerSecond = floor;
    options.rateWindow = 2000ms;
    m_streams.clear();
    StartStreams(options);
    std::vector<CRawSocket> tricklers;
    for (int i = 0; i < 6; ++i) {
      const char* source = i < 4 ? "127.0.0.10" : "127.0.0.11";
      tricklers.push_back(Open(source, "t" + std::to_string(i), Trickler(source)));
    }
    std::atomic<bool> trickling{true};
    std::thread trickle([&] {
      for (int round = 0; trickling && round < 40; ++round) {
        for (CRawSocket& socket : tricklers) {
          std::string piece;
          socket.Receive(piece, 0, 100);
        }
        std::this_thread::sleep_for(200ms);
      }
    });
    std::this_thread::sleep_for(3000ms);  // a whole window with data waiting
    CRawSocket client = Connect("127.0.0.2");
    ASSERT_TRUE(client.Send("GET / HTTP/1.1\r\nHost: h\r\n\r\n"));
    const CRawAnswer answer = ReadAnswer(client, 3000);
    trickling = false;
    trickle.join();
    if (floor == 0) {
      EXPECT_TRUE(answer.closed);
      EXPECT_EQ(Ended("t"), 0);
    } else {
      EXPECT_EQ(answer.body, "ok");
      for (int i = 0; i < 100 && Ended("t") == 0; ++i) std::this_thread::sleep_for(20ms);
      int fromFirst = 0;
      for (int i = 0; i < 4; ++i) fromFirst += Ended("t" + std::to_string(i));
      EXPECT_EQ(fromFirst, 1);
      EXPECT_EQ(Ended("t"), 1);
    }
    m_server->Stop();
  }
}

// Readers above the floor hold every slot, each taking a fixed amount every
// 200 ms: a newcomer from another address takes the slot of the slowest
// reader of the address holding most; a newcomer of that address, at its
// share of a busy table, takes the slot of its own next slowest. Its fastest
// reader and the other address keep theirs.
TEST_F(HttpServerStalledAnswers, ReadersAboveTheFloorGiveWaySlowestFirst) {
  CHttpServer::Options options;
  options.maxConnections = 6;
  options.maxConnectionsPerClient = 4;
  options.answerBytesPerSecond = 1024;
  options.rateWindow = 2000ms;
  options.stallTime = 1000ms;
  StartStreams(options);
  const struct {
    const char* source;
    const char* name;
    int bytes;  // every 200 ms
  } kReaders[] = {{"127.0.0.10", "a1", 1024}, {"127.0.0.10", "a2", 2048}, {"127.0.0.10", "a3", 8192},
                  {"127.0.0.10", "a4", 16384}, {"127.0.0.11", "b1", 2048}, {"127.0.0.11", "b2", 1536}};
  std::vector<CRawSocket> readers;
  for (const auto& r : kReaders) readers.push_back(Open(r.source, r.name, Trickler(r.source, r.bytes)));
  std::atomic<bool> reading{true};
  std::thread read([&] {
    for (int round = 0; reading && round < 60; ++round) {
      for (size_t i = 0; i < readers.size(); ++i) {
        std::string piece;
        readers[i].Receive(piece, 0, static_cast<size_t>(kReaders[i].bytes));
      }
      std::this_thread::sleep_for(200ms);
    }
  });
  std::this_thread::sleep_for(3000ms);  // a whole window with data waiting
  EXPECT_EQ(Ended(""), 0);              // a full table alone cuts nobody
  const struct {
    const char* source;
    const char* ends;
  } kNewcomers[] = {{"127.0.0.2", "a1"}, {"127.0.0.10", "a2"}};
  for (const auto& newcomer : kNewcomers) {
    SCOPED_TRACE(newcomer.source);
    const auto start = Clock::now();
    CRawSocket client = Connect(newcomer.source);
    ASSERT_TRUE(client.Send("GET / HTTP/1.1\r\nHost: h\r\n\r\n"));
    EXPECT_EQ(ReadAnswer(client, 3000).body, "ok");
    EXPECT_LT(MsSince(start), 1000);
    for (int i = 0; i < 100 && Ended(newcomer.ends) == 0; ++i) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(Ended(newcomer.ends), 1);
  }
  reading = false;
  read.join();
  EXPECT_EQ(Ended(""), 2);
}

TEST(HttpServerDefaults, ConnectionsPerClientStayWellBelowTheTotal) {
  CHttpServer::Options options;
  EXPECT_LE(options.maxConnectionsPerClient * 8, options.maxConnections);
  EXPECT_LE(options.headerTimeout, std::chrono::milliseconds(10000));
  // A paused player keeps its stream for an hour; a slow reader is judged over a minute.
  EXPECT_EQ(options.stallLimit, std::chrono::hours(1));
  EXPECT_EQ(options.rateWindow, std::chrono::minutes(1));
  EXPECT_GE(options.answerBytesPerSecond, 1024u);
}

}  // namespace
