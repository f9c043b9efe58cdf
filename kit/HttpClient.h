#pragma once
// HTTP client over libcurl: one exchange at a time per object (keep one per
// thread); the connection is reused between exchanges to the same host.
// Only http and https; https checks certificates. libcurl is loaded by the
// first Send of the process (KIT_FAILURE when it cannot be).
#include <atomic>
#include <functional>
#include <string>

#include "kit/HttpHeaders.h"
#include "kit/SocketAddress.h"

class CHttpClient {
public:
  struct Request {
    std::string method = "GET";  // any token; "HEAD" sends no body and reads none
    std::string url;
    CHttpHeaders headers;
    std::string body;  // sent with a Content-Length when not empty
    long connectTimeoutMs = 10000;
    long timeoutMs = 30000;                          // whole exchange; 0: none
    unsigned long long maxBodyBytes = 16 * 1024 * 1024;  // answer body cap
    bool followRedirects = false;
    std::string localAddress;  // bind to this local IPv4 address when not empty
  };
  struct Response {
    int status = 0;
    CHttpHeaders headers;  // of the final answer
    std::string body;      // empty when a sink took the body
    CSocketAddress localAddress;  // the connection's local end
  };
  // Receives the body in pieces; false stops the exchange (KIT_ERROR_TERMINATED).
  using BodySink = std::function<bool(const char* data, size_t size)>;

  CHttpClient();
  ~CHttpClient();
  CHttpClient(const CHttpClient&) = delete;
  CHttpClient& operator=(const CHttpClient&) = delete;

  // KIT_SUCCESS when an answer came (any status; see Response::status), else
  // KIT_ERROR_TIMEOUT, KIT_ERROR_CONNECTION_REFUSED, KIT_ERROR_HTTP_TOO_LARGE
  // (body over the cap), KIT_ERROR_TERMINATED (Abort or the sink said stop),
  // KIT_ERROR_INVALID_PARAMETERS (bad URL or scheme, or a line break in a
  // header name or value: nothing is sent) or KIT_FAILURE.
  int Send(const Request& request, Response& response);
  int Send(const Request& request, Response& response, const BodySink& sink);
  // From any thread: the running Send ends soon with KIT_ERROR_TERMINATED, and
  // so does every later one until ResetAbort.
  void Abort() { m_abort.store(true); }
  void ResetAbort() { m_abort.store(false); }
  // Closes the connection kept for the next exchange (not during a Send).
  void CloseConnection();

private:
  void* m_curl = nullptr;
  std::atomic<bool> m_abort{false};
};
