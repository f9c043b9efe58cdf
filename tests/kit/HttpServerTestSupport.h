#pragma once
// Helpers for the HTTP server and client tests: a handler made of a function,
// a server fixture on 127.0.0.1 and a raw-socket client.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "kit/HttpServer.h"
#include "kit/Result.h"

namespace httptest {

using Clock = std::chrono::steady_clock;
using Handler = std::function<int(const CHttpRequest&, CHttpResponse&)>;

inline long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class CFunctionHandler : public CHttpRequestHandler {
public:
  Handler function;
  int SetupResponse(const CHttpRequest& request, CHttpResponse& response) override {
    return function ? function(request, response) : KIT_SUCCESS;
  }
};

// A connected TCP socket, closed on destruction.
class CRawSocket {
public:
  CRawSocket() = default;
  explicit CRawSocket(int fd) : m_fd(fd) {}
  CRawSocket(CRawSocket&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
  CRawSocket& operator=(CRawSocket&& other) noexcept {
    std::swap(m_fd, other.m_fd);
    return *this;
  }
  ~CRawSocket() { Close(); }
  int Fd() const { return m_fd; }
  bool IsOpen() const { return m_fd >= 0; }
  void Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }

  // Connects to 127.0.0.1:`port`, from `source` when given; `receiveBuffer` > 0 shrinks SO_RCVBUF.
  static CRawSocket Connect(uint16_t port, const char* source = nullptr, int receiveBuffer = 0) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
    if (source != nullptr) {
      sockaddr_in local{};
      local.sin_family = AF_INET;
      inet_pton(AF_INET, source, &local.sin_addr);
      ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local));
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
      ::close(fd);
      return CRawSocket();
    }
    return CRawSocket(fd);
  }

  bool Send(const std::string& data) const {
    size_t done = 0;
    while (done < data.size()) {
      ssize_t sent = ::send(m_fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
      if (sent <= 0) return false;
      done += static_cast<size_t>(sent);
    }
    return true;
  }

  // Receives what arrives within `timeoutMs`: >0 bytes appended, 0 peer closed,
  // -1 error (reset), -2 nothing before the time-out.
  int Receive(std::string& into, int timeoutMs, size_t most = 65536) const {
    pollfd watch{m_fd, POLLIN, 0};
    if (::poll(&watch, 1, timeoutMs) <= 0) return -2;
    std::string buffer(most, '\0');
    ssize_t got = ::recv(m_fd, buffer.data(), buffer.size(), 0);
    if (got > 0) into.append(buffer.data(), static_cast<size_t>(got));
    return got > 0 ? 1 : (got == 0 ? 0 : -1);
  }

  // Reads until the peer closes; false when `timeoutMs` passes first.
  bool ReadToClose(std::string& into, int timeoutMs) const {
    auto start = Clock::now();
    while (MsSince(start) < timeoutMs) {
      int state = Receive(into, 50);
      if (state == 0 || state == -1) return true;
    }
    return false;
  }

private:
  int m_fd = -1;
};

// A parsed answer read from a raw socket.
struct CRawAnswer {
  bool complete = false;  // head and a body matching Content-Length (or ended by close)
  bool closed = false;    // the server closed the connection
  int status = 0;
  CHttpHeaders headers;
  std::string head;
  std::string body;
};

// Reads one answer; a HEAD answer (`head` true) has no body whatever its length says.
inline CRawAnswer ReadAnswer(const CRawSocket& socket, int timeoutMs = 5000, bool headOnly = false) {
  CRawAnswer answer;
  std::string data;
  auto start = Clock::now();
  size_t end = std::string::npos;
  while ((end = data.find("\r\n\r\n")) == std::string::npos) {
    int state = socket.Receive(data, 50);
    if (state == 0 || state == -1) {
      answer.closed = true;
      return answer;
    }
    if (MsSince(start) > timeoutMs) return answer;
  }
  answer.head = data.substr(0, end);
  data.erase(0, end + 4);
  size_t lineEnd = answer.head.find("\r\n");
  std::string statusLine = answer.head.substr(0, lineEnd);
  if (statusLine.size() > 12) answer.status = std::atoi(statusLine.c_str() + 9);
  for (size_t at = lineEnd; at != std::string::npos && at < answer.head.size();) {
    size_t next = answer.head.find("\r\n", at + 2);
    std::string line = answer.head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
      size_t valueStart = line.find_first_not_of(" \t", colon + 1);
      std::string value = valueStart == std::string::npos ? "" : line.substr(valueStart);
      while (!value.empty() && value.back() == ' ') value.pop_back();
      answer.headers.Add(line.substr(0, colon), value);
    }
    at = next;
  }
  const std::string* length = answer.headers.Get("Content-Length");
  if (headOnly) {
    answer.complete = true;
    answer.body = data;
    return answer;
  }
  if (length != nullptr) {
    size_t want = std::stoull(*length);
    while (data.size() < want && MsSince(start) < timeoutMs) {
      int state = socket.Receive(data, 50);
      if (state == 0 || state == -1) {
        answer.closed = true;
        break;
      }
    }
    answer.complete = data.size() == want;
    answer.body = data;
    return answer;
  }
  answer.complete = socket.ReadToClose(data, timeoutMs);
  answer.closed = answer.complete;
  answer.body = data;
  return answer;
}

// A server on 127.0.0.1 with a free port, running the test's handler.
class CServerFixture : public ::testing::Test {
protected:
  void StartServer(Handler function, CHttpServer::Options options = {}) {
    m_handler.function = std::move(function);
    options.address = CSocketAddress("127.0.0.1", 0);
    m_server = std::make_unique<CHttpServer>(m_handler, options);
    ASSERT_EQ(m_server->Start(), KIT_SUCCESS);
    m_port = m_server->BoundAddress().Port();
    ASSERT_NE(m_port, 0);
  }
  void TearDown() override {
    if (m_server) m_server->Stop();
  }
  std::string Url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + target;
  }
  CRawSocket Connect(const char* source = nullptr, int receiveBuffer = 0) const {
    return CRawSocket::Connect(m_port, source, receiveBuffer);
  }
  // Sends `request` on a new connection and reads one answer.
  CRawAnswer Exchange(const std::string& request, bool headOnly = false) const {
    CRawSocket socket = Connect();
    EXPECT_TRUE(socket.Send(request));
    return ReadAnswer(socket, 5000, headOnly);
  }

  CFunctionHandler m_handler;
  std::unique_ptr<CHttpServer> m_server;
  uint16_t m_port = 0;
};

}  // namespace httptest

namespace httptest {

// Shared record of a test stream's life, readable after the stream is gone.
struct CStreamProbe {
  std::atomic<int> reads{0};
  std::atomic<int> aborts{0};
  std::atomic<bool> destroyed{false};
  std::atomic<long long> destroyedAtMs{0};
  std::atomic<long long> seekTo{-1};
};

// A stream of `total` bytes 'a'..'z' repeating (-1: endless). `waiting` makes
// every Read answer "nothing yet"; `blocking` makes Read block until Abort.
class CTestStream : public CHttpBodyStream {
public:
  CTestStream(std::shared_ptr<CStreamProbe> probe, long long total = -1)
      : m_probe(std::move(probe)), m_total(total) {}
  ~CTestStream() override {
    m_probe->destroyedAtMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 Clock::now().time_since_epoch()).count();
    m_probe->destroyed = true;
  }
  bool waiting = false;
  bool blocking = false;
  bool seekable = true;
  int pauseMs = 0;         // sleep before each piece
  unsigned long piece = 0;  // most bytes per Read (0: as asked)

  long long Read(char* buffer, unsigned long size) override {
    ++m_probe->reads;
    if (blocking) {
      std::unique_lock<std::mutex> guard(m_lock);
      m_wake.wait(guard, [this] { return m_aborted; });
      return kError;
    }
    if (waiting) return 0;
    if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    if (m_total >= 0 && m_position >= m_total) return kEnd;
    unsigned long count = piece > 0 && piece < size ? piece : size;
    if (m_total >= 0 && static_cast<long long>(count) > m_total - m_position)
      count = static_cast<unsigned long>(m_total - m_position);
    for (unsigned long i = 0; i < count; ++i) buffer[i] = static_cast<char>('a' + (m_position + i) % 26);
    m_position += count;
    return static_cast<long long>(count);
  }
  bool Seek(long long offset) override {
    m_probe->seekTo = offset;
    if (!seekable) return false;
    m_position = offset;
    return true;
  }
  void Abort() override {
    ++m_probe->aborts;
    std::lock_guard<std::mutex> guard(m_lock);
    m_aborted = true;
    m_wake.notify_all();
  }

  // The bytes such a stream yields from `offset`, `count` of them.
  static std::string Expected(long long offset, long long count) {
    std::string text;
    for (long long i = 0; i < count; ++i) text += static_cast<char>('a' + (offset + i) % 26);
    return text;
  }

private:
  std::shared_ptr<CStreamProbe> m_probe;
  long long m_total;
  long long m_position = 0;
  std::mutex m_lock;
  std::condition_variable m_wake;
  bool m_aborted = false;
};

inline long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

}  // namespace httptest
