// The libcurl client against the kit's own server on 127.0.0.1.
#include "HttpServerTestSupport.h"
#include "kit/HttpClient.h"

using namespace httptest;

namespace {

class HttpClientTest : public CServerFixture {
protected:
  void SetUp() override {
    StartServer([this](const CHttpRequest& request, CHttpResponse& response) {
      std::lock_guard<std::mutex> guard(m_lock);
      m_method = request.Method();
      m_body = request.Body();
      m_headers = request.Headers();
      return Serve(request, response);
    });
  }
  static int Serve(const CHttpRequest& request, CHttpResponse& response) {
    std::string path = request.Path();
    if (path == "/sleep") std::this_thread::sleep_for(std::chrono::milliseconds(800));
    if (path == "/big") response.SetBody(std::string(1 << 20, 'b'));
    if (path == "/endless") response.SetStreamBody(std::make_unique<CTestStream>(std::make_shared<CStreamProbe>()));
    if (path == "/trickle") {
      auto stream = std::make_unique<CTestStream>(std::make_shared<CStreamProbe>());
      stream->pauseMs = 20;
      stream->piece = 10;
      response.SetStreamBody(std::move(stream));
    }
    if (path == "/echo") {
      response.SetStatus(request.Body().empty() ? 200 : 201);
      response.SetHeader("SID", "uuid:1234");
      response.SetHeader("X-Empty", "");
      response.SetBody(request.Method() == "HEAD" ? "" : "echo:" + request.Body());
      if (request.Method() == "HEAD") response.SetContentLength(9);
    }
    return KIT_SUCCESS;
  }
  CHttpClient::Request Make(const std::string& method, const std::string& path) const {
    CHttpClient::Request request;
    request.method = method;
    request.url = Url(path);
    return request;
  }

  std::mutex m_lock;
  std::string m_method, m_body;
  CHttpHeaders m_headers;
};

TEST_F(HttpClientTest, MethodsHeadersAndBodies) {
  CHttpClient client;
  struct Case {
    const char* method;
    const char* body;
    int status;
    const char* answer;
  } cases[] = {
      {"GET", "", 200, "echo:"},
      {"POST", "<s:Envelope/>", 201, "echo:<s:Envelope/>"},
      {"NOTIFY", "<e:propertyset/>", 201, "echo:<e:propertyset/>"},
      {"SUBSCRIBE", "", 200, "echo:"},
      {"HEAD", "", 200, ""},
  };
  for (const Case& c : cases) {
    CHttpClient::Request request = Make(c.method, "/echo");
    request.body = c.body;
    request.headers.Set("CALLBACK", "<http://127.0.0.1:9/cb>");
    request.headers.Set("SOAPACTION", "");
    CHttpClient::Response response;
    ASSERT_EQ(client.Send(request, response), KIT_SUCCESS) << c.method;
    EXPECT_EQ(response.status, c.status) << c.method;
    EXPECT_EQ(response.body, c.answer) << c.method;
    EXPECT_EQ(response.headers.GetOr("sid"), "uuid:1234") << c.method;
    EXPECT_TRUE(response.headers.Has("X-Empty")) << c.method;
    EXPECT_EQ(response.localAddress.Ip(), "127.0.0.1");
    std::lock_guard<std::mutex> guard(m_lock);
    EXPECT_EQ(m_method, c.method);
    EXPECT_EQ(m_body, c.body);
    EXPECT_EQ(m_headers.GetOr("Callback"), "<http://127.0.0.1:9/cb>");
    ASSERT_TRUE(m_headers.Has("SOAPACTION")) << c.method;
    EXPECT_EQ(*m_headers.Get("SOAPACTION"), "");
    EXPECT_FALSE(m_headers.Has("Expect"));
  }
}

TEST_F(HttpClientTest, FailuresMapToKitResults) {
  CHttpClient client;
  CHttpClient::Response response;
  CHttpClient::Request request = Make("GET", "/sleep");
  request.timeoutMs = 300;
  auto start = Clock::now();
  EXPECT_EQ(client.Send(request, response), KIT_ERROR_TIMEOUT);
  EXPECT_LT(MsSince(start), 1000);

  for (const char* path : {"/big", "/endless"}) {
    request = Make("GET", path);
    request.maxBodyBytes = 100 * 1024;
    EXPECT_EQ(client.Send(request, response), KIT_ERROR_HTTP_TOO_LARGE) << path;
  }
  request = Make("GET", "/big");
  request.maxBodyBytes = 1 << 20;
  EXPECT_EQ(client.Send(request, response), KIT_SUCCESS);
  EXPECT_EQ(response.body.size(), 1u << 20);

  int freePort = m_port;
  m_server->Stop();
  request.url = "http://127.0.0.1:" + std::to_string(freePort) + "/";
  EXPECT_EQ(client.Send(request, response), KIT_ERROR_CONNECTION_REFUSED);
  for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/x", "not a url"}) {
    request.url = url;
    EXPECT_EQ(client.Send(request, response), KIT_ERROR_INVALID_PARAMETERS) << url;
  }
}

TEST_F(HttpClientTest, BodyIntoASinkThatMayStop) {
  CHttpClient client;
  CHttpClient::Response response;
  size_t total = 0;
  int pieces = 0;
  ASSERT_EQ(client.Send(Make("GET", "/big"), response,
                        [&](const char*, size_t size) {
                          total += size;
                          ++pieces;
                          return true;
                        }),
            KIT_SUCCESS);
  EXPECT_EQ(total, 1u << 20);
  EXPECT_GT(pieces, 1);
  EXPECT_TRUE(response.body.empty());
  total = 0;
  EXPECT_EQ(client.Send(Make("GET", "/endless"), response,
                        [&](const char*, size_t size) {
                          total += size;
                          return total < 300000;
                        }),
            KIT_ERROR_TERMINATED);
  EXPECT_GE(total, 300000u);
}

TEST_F(HttpClientTest, AbortFromAnotherThreadEndsTheExchange) {
  CHttpClient client;
  CHttpClient::Response response;
  std::thread aborter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    client.Abort();
  });
  auto start = Clock::now();
  EXPECT_EQ(client.Send(Make("GET", "/trickle"), response), KIT_ERROR_TERMINATED);
  EXPECT_LT(MsSince(start), 1500);
  aborter.join();
  EXPECT_EQ(client.Send(Make("GET", "/echo"), response), KIT_ERROR_TERMINATED);
  client.ResetAbort();
  EXPECT_EQ(client.Send(Make("GET", "/echo"), response), KIT_SUCCESS);
}

}  // namespace
