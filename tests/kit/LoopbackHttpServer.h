#pragma once
// A tiny HTTP/1.0 server on 127.0.0.1 for download tests. It serves canned
// answers by path from one thread; an answer "HANG" keeps the connection open
// and silent until the server stops. Every wait is bounded.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace vxmtest {

class CLoopbackHttpServer {
public:
  // Maps a request (path and headers text) to the raw answer bytes, or "HANG".
  using Handler = std::function<std::string(const std::string& path, const std::string& head)>;

  explicit CLoopbackHttpServer(Handler handler) : m_handler(std::move(handler)) {
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(m_listen, 16) != 0 ||
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return;
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { Loop(); });
  }
  ~CLoopbackHttpServer() {
    m_stop = true;
    if (m_thread.joinable())
      m_thread.join();
    for (int fd : m_hanging)
      close(fd);
    if (m_listen >= 0)
      close(m_listen);
  }
  int Port() const { return m_port; }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
  }
  int Requests() const { return m_requests; }

  static std::string Answer(int status, const std::string& body, const std::string& extra = "") {
    return "HTTP/1.0 " + std::to_string(status) + " X\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n" + extra + "\r\n" + body;
  }

private:
  void Loop() {
    // At most five minutes, however the test goes.
    auto end = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!m_stop && std::chrono::steady_clock::now() < end) {
      pollfd p{m_listen, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0)
        continue;
      int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0)
        Serve(fd);
    }
  }
  void Serve(int fd) {
    std::string head;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (head.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < end) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0)
        continue;
      char buf[4096];
      ssize_t got = recv(fd, buf, sizeof buf, 0);
      if (got <= 0)
        break;
      head.append(buf, static_cast<size_t>(got));
    }
    ++m_requests;
    size_t sp1 = head.find(' ');
    size_t sp2 = head.find(' ', sp1 + 1);
    std::string path = sp1 == std::string::npos ? "" : head.substr(sp1 + 1, sp2 - sp1 - 1);
    std::string answer = m_handler(path, head);
    if (answer == "HANG") {
      m_hanging.push_back(fd);
      return;
    }
    size_t sent = 0;
    while (sent < answer.size()) {
      ssize_t n = send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
      if (n <= 0)
        break;
      sent += static_cast<size_t>(n);
    }
    close(fd);
  }

  Handler m_handler;
  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_requests{0};
  std::vector<int> m_hanging;
  std::thread m_thread;
};

}  // namespace vxmtest
