// Requests and answers of the HTTP server over real sockets on 127.0.0.1.
#include <mutex>
#include <vector>

#include "HttpServerTestSupport.h"
#include "kit/LogManager.h"

using namespace httptest;

namespace {

class HttpServerExchange : public CServerFixture {
protected:
  // Keeps a copy of every request the handler saw.
  void StartRecording(Handler then = nullptr, CHttpServer::Options options = {}) {
    StartServer(
        [this, then](const CHttpRequest& request, CHttpResponse& response) {
          {
            std::lock_guard<std::mutex> guard(m_lock);
            m_seen.push_back(Copy(request));
          }
          return then ? then(request, response) : KIT_SUCCESS;
        },
        options);
  }
  static CHttpRequest Copy(const CHttpRequest& request) {
    CHttpRequest copy;
    copy.SetMethod(request.Method());
    copy.SetTarget(request.Target());
    copy.SetVersion(request.Version());
    copy.MutableHeaders() = request.Headers();
    copy.SetBody(request.Body());
    copy.SetAddresses(request.LocalAddress(), request.RemoteAddress());
    return copy;
  }
  CHttpRequest Last() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_seen.empty() ? CHttpRequest() : Copy(m_seen.back());
  }

  std::mutex m_lock;
  std::vector<CHttpRequest> m_seen;
};

TEST_F(HttpServerExchange, EveryMethodTokenReachesTheHandler) {
  StartRecording([](const CHttpRequest& request, CHttpResponse& response) {
    response.SetHeader("X-Method", request.Method());
    return KIT_SUCCESS;
  });
  for (const char* method : {"GET", "POST", "SUBSCRIBE", "UNSUBSCRIBE", "NOTIFY", "M-SEARCH", "FOO"}) {
    CRawAnswer answer = Exchange(std::string(method) + " /x HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_EQ(answer.status, 200) << method;
    EXPECT_EQ(answer.headers.GetOr("X-Method"), method);
  }
}

TEST_F(HttpServerExchange, TargetPathAndQueryAreRawAsSent) {
  StartRecording();
  struct Case {
    const char* target;
    const char* path;
    const char* query;
    bool hasQuery;
  } cases[] = {
      {"/a%20b/c%2Fd?x=%41&y=a+b", "/a%20b/c%2Fd", "x=%41&y=a+b", true},
      {"//two//slashes/", "//two//slashes/", "", false},
      {"/empty?", "/empty", "", true},
      {"/0I12I11.srt?sub=a%2Eb?c", "/0I12I11.srt", "sub=a%2Eb?c", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Exchange(std::string("GET ") + c.target + " HTTP/1.1\r\nHost: h\r\n\r\n").status, 200);
    CHttpRequest seen = Last();
    EXPECT_EQ(seen.Target(), c.target);
    EXPECT_EQ(seen.Path(), c.path);
    EXPECT_EQ(seen.Query(), c.query);
    EXPECT_EQ(seen.HasQuery(), c.hasQuery);
  }
}

TEST_F(HttpServerExchange, HeadersVersionHostAndAddresses) {
  StartRecording();
  CRawSocket socket = Connect();
  ASSERT_TRUE(socket.Send("GET / HTTP/1.0\r\nHost: tv.local:81\r\nx-Test: 1\r\n"
                          "X-TEST: 2\r\nUser-Agent: Box/1.0\r\nEmpty:\r\n\r\n"));
  EXPECT_EQ(ReadAnswer(socket).status, 200);
  sockaddr_in mine{};
  socklen_t size = sizeof(mine);
  ::getsockname(socket.Fd(), reinterpret_cast<sockaddr*>(&mine), &size);

  CHttpRequest seen = Last();
  EXPECT_EQ(seen.Version(), "HTTP/1.0");
  EXPECT_EQ(seen.Host(), "tv.local:81");
  EXPECT_EQ(seen.Header("X-test"), "1");
  EXPECT_EQ(seen.Header("user-agent"), "Box/1.0");
  ASSERT_NE(seen.Headers().Get("EMPTY"), nullptr);
  EXPECT_EQ(*seen.Headers().Get("EMPTY"), "");
  std::vector<std::string> tests;
  for (const auto& [name, value] : seen.Headers())
    if (CHttpHeaders::NameEquals(name, "x-test")) tests.push_back(value);
  EXPECT_EQ(tests, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(seen.LocalAddress(), CSocketAddress("127.0.0.1", m_port));
  EXPECT_EQ(seen.RemoteAddress(), CSocketAddress("127.0.0.1", ntohs(mine.sin_port)));
}

TEST_F(HttpServerExchange, RequestBodiesWithLengthOrChunked) {
  StartRecording();
  Exchange("NOTIFY /ev HTTP/1.1\r\nHost: h\r\nContent-Length: 11\r\n\r\nhello world");
  EXPECT_EQ(Last().Body(), "hello world");
  Exchange("POST /ctl HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n"
           "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n");
  EXPECT_EQ(Last().Body(), "hello world");
  Exchange("POST /ctl HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(Last().Body(), "");
}

TEST_F(HttpServerExchange, HeaderValuesAndDefaultServer) {
  CHttpServer::Options options;
  options.serverHeader = "Kit/1.0";
  StartRecording(
      [](const CHttpRequest& request, CHttpResponse& response) {
        response.SetHeader("EXT", "");
        response.SetHeader("X-Twice", "old");
        response.SetHeader("x-twice", "new");
        response.AddHeaderIfAbsent("X-Twice", "ignored");
        response.SetHeader("X-Gone", "1");
        response.RemoveHeader("x-gone");
        if (request.Path() == "/own") response.SetHeader("Server", "Own/2");
        return KIT_SUCCESS;
      },
      options);
  CRawAnswer plain = Exchange("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  ASSERT_NE(plain.headers.Get("EXT"), nullptr);
  EXPECT_EQ(*plain.headers.Get("ext"), "");
  EXPECT_EQ(plain.headers.GetOr("X-Twice"), "new");
  EXPECT_FALSE(plain.headers.Has("X-Gone"));
  EXPECT_EQ(plain.headers.GetOr("Server"), "Kit/1.0");
  EXPECT_TRUE(plain.headers.Has("Date"));
  EXPECT_EQ(Exchange("GET /own HTTP/1.1\r\nHost: h\r\n\r\n").headers.GetOr("Server"), "Own/2");
}

TEST_F(HttpServerExchange, RefusedResponseHeadersAreDroppedAndLogged) {
  auto capture = std::make_shared<CLogCaptureHandler>();
  CLogManager::Instance().AddHandler(capture);
  StartRecording([](const CHttpRequest&, CHttpResponse& response) {
    response.SetHeader("X-Lf", "a\nX-Injected: 1");
    response.SetHeader("X-Name\r\nX-Injected", "1");
    response.SetHeader("X-Kept", "yes");
    return KIT_SUCCESS;
  });
  CRawAnswer answer = Exchange("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  CLogManager::Instance().RemoveHandler(capture);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.headers.GetOr("X-Kept"), "yes");
  EXPECT_FALSE(answer.headers.Has("X-Injected"));
  EXPECT_FALSE(answer.headers.Has("X-Lf"));
  std::vector<std::string> dropped;
  for (const auto& record : capture->Records()) {
    if (record.message.find("Dropped a response header") == std::string::npos) continue;
    EXPECT_EQ(record.logger, "neptune");
    EXPECT_EQ(record.level, LOG_WARNING);
    dropped.push_back(record.message.substr(record.message.rfind(": ") + 2));
  }
  EXPECT_EQ(dropped, (std::vector<std::string>{"X-Lf", "X-Name??X-Injected"}));
}

TEST_F(HttpServerExchange, FailureResultsGiveErrorPagesWithTheHandlersHeaders) {
  static std::atomic<int> result{0};
  StartRecording([](const CHttpRequest&, CHttpResponse& response) {
    response.SetHeader("X-Kept", "yes");
    response.SetBody("not this");
    return result.load();
  });
  struct Case {
    int result;
    int status;
  } cases[] = {{KIT_ERROR_NO_SUCH_ITEM, 404}, {KIT_ERROR_PERMISSION_DENIED, 403},
               {KIT_FAILURE, 500}, {KIT_ERROR_INVALID_PARAMETERS, 500}};
  for (const Case& c : cases) {
    result = c.result;
    CRawAnswer answer = Exchange("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.headers.GetOr("X-Kept"), "yes");
    EXPECT_NE(answer.body.find(std::to_string(c.status)), std::string::npos);
    EXPECT_EQ(answer.headers.GetOr("Content-Type"), "text/html");
  }
  result = KIT_ERROR_TERMINATED;
  CRawAnswer silent = Exchange("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_TRUE(silent.closed);
  EXPECT_EQ(silent.status, 0);
}

// How the announced length frames the body on a kept-alive connection.
TEST_F(HttpServerExchange, AnnouncedLengthFramesTheBody) {
  auto probe = std::make_shared<CStreamProbe>();
  StartRecording([probe](const CHttpRequest& request, CHttpResponse& response) {
    std::string path = request.Path();
    if (path == "/cut") {
      response.SetBody("0123456789");
      response.SetContentLength(4);
    } else if (path == "/header") {
      response.SetBody("0123456789");
      response.SetHeader("Content-Length", "6");
    } else if (path == "/both") {
      response.SetBody("0123456789");
      response.SetHeader("Content-Length", "6");
      response.SetContentLength(3);
    } else if (path == "/short") {
      response.SetBody("012");
      response.SetContentLength(10);
    } else if (path == "/zero") {
      response.SetStatus(206);
      response.SetBody("0123456789");
      response.SetHeader("Content-Length", "0");
    } else if (path == "/stream") {
      response.SetStreamBody(std::make_unique<CTestStream>(probe, 100));
      response.SetContentLength(30);
    } else if (path == "/unknown") {
      response.SetStreamBody(std::make_unique<CTestStream>(probe, 100));
    }
    return KIT_SUCCESS;
  });
  struct Case {
    const char* path;
    const char* length;  // announced, "" for none
    std::string body;
    bool closes;
  } cases[] = {
      {"/cut", "4", "0123", false},
      {"/header", "6", "012345", false},
      {"/both", "3", "012", false},
      {"/zero", "0", "", false},
      {"/stream", "30", CTestStream::Expected(0, 30), false},
      {"/short", "10", "012", true},
      {"/unknown", "", CTestStream::Expected(0, 100), true},
  };
  for (const Case& c : cases) {
    CRawSocket socket = Connect();
    ASSERT_TRUE(socket.Send(std::string("GET ") + c.path + " HTTP/1.1\r\nHost: h\r\n\r\n"));
    CRawAnswer answer = ReadAnswer(socket);
    EXPECT_EQ(answer.headers.GetOr("Content-Length"), c.length) << c.path;
    EXPECT_FALSE(answer.headers.Has("Transfer-Encoding")) << c.path;
    if (c.closes) {
      std::string rest = answer.body;
      socket.ReadToClose(rest, 2000);
      EXPECT_EQ(rest, c.body) << c.path;
      continue;
    }
    EXPECT_EQ(answer.body, c.body) << c.path;
    // The same connection carries the next request.
    ASSERT_TRUE(socket.Send("GET /cut HTTP/1.1\r\nHost: h\r\n\r\n")) << c.path;
    EXPECT_EQ(ReadAnswer(socket).body, "0123") << c.path;
  }
}

TEST_F(HttpServerExchange, HeadCarriesTheGetHeadersWithoutBody) {
  auto probe = std::make_shared<CStreamProbe>();
  std::string file = ::testing::TempDir() + "/head-body.bin";
  FILE* out = std::fopen(file.c_str(), "wb");
  std::fputs("file-body", out);
  std::fclose(out);
  StartRecording([&](const CHttpRequest& request, CHttpResponse& response) {
    response.SetHeader("X-Dlna", "1");
    if (request.Path() == "/mem") response.SetBody("memory");
    if (request.Path() == "/file") response.SetFileBody(file);
    if (request.Path() == "/stream") {
      response.SetStreamBody(std::make_unique<CTestStream>(probe, 50));
      response.SetContentLength(50);
    }
    return KIT_SUCCESS;
  });
  for (const char* path : {"/mem", "/file", "/stream"}) {
    CRawAnswer get = Exchange(std::string("GET ") + path + " HTTP/1.1\r\nHost: h\r\n\r\n");
    CRawSocket socket = Connect();
    ASSERT_TRUE(socket.Send(std::string("HEAD ") + path + " HTTP/1.1\r\nHost: h\r\n\r\n"));
    CRawAnswer head = ReadAnswer(socket, 5000, true);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.headers.GetOr("Content-Length"), get.headers.GetOr("Content-Length")) << path;
    EXPECT_EQ(head.headers.GetOr("X-Dlna"), "1");
    // No body follows: the next answer on the connection starts right away.
    ASSERT_TRUE(socket.Send(std::string("GET /mem HTTP/1.1\r\nHost: h\r\n\r\n")));
    CRawAnswer next = ReadAnswer(socket);
    EXPECT_EQ(head.body + next.head.substr(0, 15), "HTTP/1.1 200 OK") << path;
  }
  probe->reads = 0;
  Exchange("HEAD /stream HTTP/1.1\r\nHost: h\r\n\r\n", true);
  EXPECT_EQ(probe->reads, 0);
}

TEST_F(HttpServerExchange, KeepAliveIsTheHandlersChoice) {
  StartRecording([](const CHttpRequest& request, CHttpResponse& response) {
    response.SetBody("x");
    if (request.Path() == "/close") response.SetKeepAlive(false);
    if (request.Path() == "/close-header") response.SetHeader("Connection", "close");
    if (request.Path() == "/keep") response.SetHeader("Connection", "keep-alive");
    return KIT_SUCCESS;
  });
  for (const char* path : {"/close", "/close-header"}) {
    CRawSocket socket = Connect();
    socket.Send(std::string("GET ") + path + " HTTP/1.1\r\nHost: h\r\n\r\n");
    CRawAnswer answer = ReadAnswer(socket);
    EXPECT_EQ(answer.headers.GetOr("Connection"), "close");
    std::string rest;
    EXPECT_TRUE(socket.ReadToClose(rest, 2000)) << path;
  }
  CRawSocket socket = Connect();
  socket.Send("GET /keep HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_TRUE(CHttpHeaders::NameEquals(ReadAnswer(socket).headers.GetOr("Connection"), "keep-alive"));
  socket.Send("GET /keep HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_EQ(ReadAnswer(socket).body, "x");
}

TEST_F(HttpServerExchange, StreamStartsAtTheGivenOffset) {
  auto probe = std::make_shared<CStreamProbe>();
  std::atomic<bool> seekable{true};
  std::atomic<bool> sought{false};
  StartRecording([&](const CHttpRequest&, CHttpResponse& response) {
    auto stream = std::make_unique<CTestStream>(probe, 40);
    stream->seekable = seekable.load();
    sought = response.SetStreamBody(std::move(stream), 30);
    return KIT_SUCCESS;
  });
  CRawAnswer answer = Exchange("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_TRUE(sought);
  EXPECT_EQ(probe->seekTo, 30);
  EXPECT_EQ(answer.body, CTestStream::Expected(30, 10));
  seekable = false;
  answer = Exchange("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_FALSE(sought);
  EXPECT_EQ(answer.body, CTestStream::Expected(0, 40));
}

}  // namespace

namespace {

TEST(HttpServerLifecycle, StartFailuresAndRestartOnTheSamePort) {
  CFunctionHandler handler;
  CHttpServer::Options options;
  options.address = CSocketAddress("127.0.0.1", 0);
  CHttpServer first(handler, options);
  ASSERT_EQ(first.Start(), KIT_SUCCESS);
  EXPECT_EQ(first.Start(), KIT_ERROR_INVALID_STATE);
  uint16_t port = first.BoundAddress().Port();

  options.address = CSocketAddress("127.0.0.1", port);
  CHttpServer second(handler, options);
  EXPECT_EQ(second.Start(), KIT_FAILURE);  // the port is taken
  options.address = CSocketAddress("not-an-address", port);
  EXPECT_EQ(CHttpServer(handler, options).Start(), KIT_ERROR_INVALID_PARAMETERS);

  // A connection that the server closes leaves TIME_WAIT behind; a restart binds all the same.
  CRawSocket socket = CRawSocket::Connect(port);
  socket.Send("GET / HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(ReadAnswer(socket).status, 200);
  first.Stop();
  EXPECT_FALSE(first.IsRunning());
  options.address = CSocketAddress("127.0.0.1", port);
  CHttpServer third(handler, options);
  ASSERT_EQ(third.Start(), KIT_SUCCESS);
  EXPECT_EQ(third.BoundAddress().Port(), port);
  CRawSocket again = CRawSocket::Connect(port);
  again.Send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_EQ(ReadAnswer(again).status, 200);
}

}  // namespace
