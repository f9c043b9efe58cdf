/*
 * Exchange drives a request: it opens a socket when none is held, sends the text with SendAll and
 * lets Read parse one answer. Received bytes pass through m_buffer: Fill appends them, while Read,
 * ReadLine and Take remove what they have used, so surplus bytes wait for the next step. The
 * socket, buffer and timing are shared without a lock, so a connection handles one request at a
 * time. HttpGet and SoapPost build the request text.
 */
#pragma once
// The benchmarks' HTTP/1.1 client: one keep-alive connection over a plain
// socket, answers read by Content-Length, chunks or connection close, each
// read bounded by a receive timeout. Bodies may be counted instead of kept.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace bench {

struct SHttpAnswer {
  int status = 0;
  std::string headers;  // the header block, without the status line
  std::string body;     // empty when the body was only counted
  size_t bodyBytes = 0;
  double firstByteMs = 0;  // from the request sent to the answer's first byte
  // A header's value, "" when absent (names compared without case).
  std::string Header(const std::string& name) const {
    // The first line with the name wins. Its colon must sit exactly at name.size(), so a longer
    // name with the same beginning doesn't match.
    for (size_t at = 0; at < headers.size();) {
      const size_t end = headers.find("\r\n", at);
      const std::string line = headers.substr(at, end == std::string::npos ? std::string::npos : end - at);
      const size_t colon = line.find(':');
      if (colon == name.size() && strncasecmp(line.c_str(), name.c_str(), colon) == 0) {
        const size_t value = line.find_first_not_of(' ', colon + 1);
        return value == std::string::npos ? "" : line.substr(value);
      }
      if (end == std::string::npos) break;
      at = end + 2;
    }
    return {};
  }
};

class CHttpConnection {
public:
  // `source`, when given, is the local address the connection is made from.
  CHttpConnection(std::string address, uint16_t port, int timeoutMs = 15000, std::string source = "")
      : m_address(std::move(address)), m_source(std::move(source)), m_port(port), m_timeoutMs(timeoutMs) {}
  ~CHttpConnection() { Close(); }
  // The object owns the socket; a copy would close the same descriptor twice.
  CHttpConnection(const CHttpConnection&) = delete;
  CHttpConnection& operator=(const CHttpConnection&) = delete;

  // Sends `request` and reads one answer, connecting again once when a
  // kept-alive connection was closed by the server.
  bool Exchange(const std::string& request, SHttpAnswer& answer, bool keepBody = true) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      // Noted before connecting, since a failure on a fresh connection is final, while one on a
      // reused connection earns a second attempt.
      const bool reused = m_fd >= 0;
      if (m_fd < 0 && !Connect()) return false;
      // Clears what a failed first attempt left, such as half a body, to which the second would
      // otherwise append.
      answer = SHttpAnswer{};
      if (SendAll(request) && Read(answer, keepBody)) return true;
      Close();
      if (!reused) return false;
    }
    return false;
  }
  void Close() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    // Bytes left from the old connection would otherwise be read as the start of the next answer.
    m_buffer.clear();
  }

private:
  using Clock = std::chrono::steady_clock;

  bool Connect() {
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(m_port);
    inet_pton(AF_INET, m_address.c_str(), &addr.sin_addr);
    int one = 1;
    // Sends small requests at once; Nagle's algorithm could hold them back and distort the
    // timings.
    setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Splits milliseconds into seconds and microseconds: 1500 becomes 1 s and 500000 us. Set
    // before connect, because on Linux the send timeout bounds that too.
    timeval tv{m_timeoutMs / 1000, (m_timeoutMs % 1000) * 1000};
    setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    if (!m_source.empty()) {
      // The port stays 0, so the system picks a free one.
      sockaddr_in local{};
      local.sin_family = AF_INET;
      inet_pton(AF_INET, m_source.c_str(), &local.sin_addr);
      if (bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        Close();
        return false;
      }
    }
    if (connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      Close();
      return false;
    }
    return true;
  }
  bool SendAll(const std::string& data) {
    m_sent = Clock::now();
    m_gotFirst = false;
    for (size_t at = 0; at < data.size();) {
      // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
      // SIGPIPE that would end the process. A send may accept part of the data, hence the loop.
      const ssize_t n = send(m_fd, data.data() + at, data.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return false;
      at += static_cast<size_t>(n);
    }
    return true;
  }
  // More bytes into m_buffer; false at the end of the connection or a timeout.
  bool Fill() {
    char chunk[262144];
    const ssize_t n = recv(m_fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    if (!m_gotFirst) {
      m_gotFirst = true;
      m_firstByteMs = std::chrono::duration<double, std::milli>(Clock::now() - m_sent).count();
    }
    m_buffer.append(chunk, static_cast<size_t>(n));
    return true;
  }
  // Moves up to `count` bytes of body from the buffer into the answer.
  size_t Take(SHttpAnswer& answer, size_t count, bool keepBody) {
    // Bytes beyond `count` stay buffered: they belong to the next chunk line or the next answer.
    const size_t n = std::min(count, m_buffer.size());
    if (keepBody) answer.body.append(m_buffer, 0, n);
    answer.bodyBytes += n;
    m_buffer.erase(0, n);
    return n;
  }
  bool ReadLength(SHttpAnswer& answer, size_t length, bool keepBody) {
    if (keepBody) answer.body.reserve(answer.body.size() + length);
    while (length > 0) {
      if (m_buffer.empty() && !Fill()) return false;
      length -= Take(answer, length, keepBody);
    }
    return true;
  }
  bool ReadLine(std::string& line) {
    size_t end;
    while ((end = m_buffer.find("\r\n")) == std::string::npos)
      if (!Fill()) return false;
    line = m_buffer.substr(0, end);
    m_buffer.erase(0, end + 2);
    return true;
  }
  bool ReadChunks(SHttpAnswer& answer, bool keepBody) {
    std::string line;
    while (ReadLine(line)) {
      // The size is hexadecimal, so "1a" means 26 bytes; parsing stops at a chunk extension's
      // semicolon.
      const size_t size = std::strtoul(line.c_str(), nullptr, 16);
      if (size == 0) {
        // Trailer lines are consumed up to the empty one, so they don't end up in front of the
        // next answer on this connection.
        while (ReadLine(line) && !line.empty()) {}
        return true;
      }
      // The extra ReadLine removes the line break that follows a chunk's data.
      if (!ReadLength(answer, size, keepBody) || !ReadLine(line)) return false;
    }
    return false;
  }
  bool Read(SHttpAnswer& answer, bool keepBody) {
    size_t end;
    while ((end = m_buffer.find("\r\n\r\n")) == std::string::npos)
      if (!Fill()) return false;
    const size_t lineEnd = m_buffer.find("\r\n");
    const size_t space = m_buffer.find(' ');
    answer.status = space < lineEnd ? std::atoi(m_buffer.c_str() + space + 1) : 0;
    // The length reaches two bytes past `end`, so the last header keeps its line break. For
    // "HTTP/1.1 200 OK" and one header "A: b", lineEnd is 15 and end is 21, which gives the 6
    // bytes from 17 on.
    answer.headers = m_buffer.substr(lineEnd + 2, end - lineEnd);
    answer.firstByteMs = m_firstByteMs;
    m_buffer.erase(0, end + 4);
    const std::string length = answer.Header("Content-Length");
    const bool close = strcasecmp(answer.Header("Connection").c_str(), "close") == 0;
    bool ok;
    // Chunked is tested first, so it takes precedence over a Content-Length.
    if (strcasecmp(answer.Header("Transfer-Encoding").c_str(), "chunked") == 0) {
      ok = ReadChunks(answer, keepBody);
    } else if (!length.empty()) {
      ok = ReadLength(answer, std::strtoull(length.c_str(), nullptr, 10), keepBody);
    } else {
      while (Fill()) Take(answer, m_buffer.size(), keepBody);
      // Takes body bytes that came along with the headers when no further Fill succeeded.
      Take(answer, m_buffer.size(), keepBody);
      ok = true;
      Close();
    }
    // The server has announced that it will close, so the next Exchange connects anew instead of
    // failing on this socket first.
    if (ok && close) Close();
    return ok;
  }

  std::string m_address, m_source;
  uint16_t m_port;
  int m_timeoutMs;
  int m_fd = -1;
  std::string m_buffer;
  Clock::time_point m_sent;
  bool m_gotFirst = false;
  double m_firstByteMs = 0;
};

// `extra` is whole header lines, each ending in a line break, since the empty line that ends the
// request follows directly.
inline std::string HttpGet(const std::string& host, const std::string& path, const std::string& extra = "") {
  return "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nUser-Agent: Bench/1.0\r\n" + extra + "\r\n";
}

// `action` is given without quotes, which are added here. Content-Length counts the body's bytes.
inline std::string SoapPost(const std::string& host, const std::string& path, const std::string& action,
                            const std::string& body) {
  return "POST " + path + " HTTP/1.1\r\nHost: " + host +
         "\r\nUser-Agent: Bench/1.0\r\nContent-Type: text/xml; charset=\"utf-8\"\r\nSOAPACTION: \"" + action +
         "\"\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace bench
