// libFuzzer target: any bytes sent to the HTTP server on 127.0.0.1, one
// connection per input. The request line, headers, body framing and limits
// are read by the server; the handler reads a "Range" header and an announced
// length the way media answers do, so odd ranges and lengths reach the body
// framing too. The server must answer or close within its limits, never hang.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "kit/HttpServer.h"
#include "kit/LogManager.h"
#include "kit/Result.h"

namespace {

constexpr long long kSize = 4096;

class CRangeHandler : public CHttpRequestHandler {
public:
  int SetupResponse(const CHttpRequest& request, CHttpResponse& response) override {
    std::string body(kSize, 'r');
    long long first = 0, last = kSize - 1;
    const std::string range = request.Header("Range");
    if (!range.empty() && std::sscanf(range.c_str(), "bytes=%lld-%lld", &first, &last) < 1) {
      response.SetStatus(416);
      return KIT_SUCCESS;
    }
    if (first < 0 || first >= kSize || last < first) {
      response.SetStatus(416);
      response.SetHeader("Content-Range", "bytes */" + std::to_string(kSize));
      return KIT_SUCCESS;
    }
    last = std::min(last, kSize - 1);
    response.SetBody(body.substr(static_cast<size_t>(first), static_cast<size_t>(last - first + 1)));
    const std::string announced = request.Header("X-Length");
    if (!announced.empty()) response.SetHeader("Content-Length", announced);
    response.SetHeader("X-Echo", request.Header("X-Echo"));
    response.SetKeepAlive(request.Header("X-Close").empty());
    return KIT_SUCCESS;
  }
};

uint16_t ServerPort() {
  static CRangeHandler handler;
  static std::unique_ptr<CHttpServer> server = [] {
    CLogManager::Instance().SetEnabled(false);
    CHttpServer::Options options;
    options.maxBodyBytes = 16 * 1024;
    options.headerTimeout = std::chrono::milliseconds(500);
    options.bodyTimeout = std::chrono::milliseconds(500);
    options.idleTimeoutSeconds = 1;
    auto made = std::make_unique<CHttpServer>(handler, options);
    if (made->Start() != KIT_SUCCESS) abort();
    return made;
  }();
  return server->BoundAddress().Port();
}

// libFuzzer's timer signal may interrupt connect() and send(); a connect
// goes on in the background then, so it is waited for.
bool Connect(int fd, const sockaddr_in& address) {
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) return true;
  if (errno != EINTR && errno != EINPROGRESS) return false;
  pollfd watch{fd, POLLOUT, 0};
  int ready;
  while ((ready = ::poll(&watch, 1, 5000)) < 0 && errno == EINTR) {
  }
  int error = 0;
  socklen_t length = sizeof(error);
  return ready == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

void SendAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;
    data += sent;
    size -= static_cast<size_t>(sent);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint16_t port = ServerPort();
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  if (!Connect(fd, address)) abort();
  SendAll(fd, data, size);
  ::shutdown(fd, SHUT_WR);
  // The server answers or closes; with the write side shut it never waits long.
  const auto start = std::chrono::steady_clock::now();
  char buffer[16384];
  for (;;) {
    pollfd watch{fd, POLLIN, 0};
    if (::poll(&watch, 1, 100) > 0 && ::recv(fd, buffer, sizeof(buffer), 0) <= 0) break;
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(5)) abort();
  }
  ::close(fd);
  return 0;
}
