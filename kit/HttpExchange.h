#pragma once
// One request on a libmicrohttpd connection: gathers the request and its body
// within the limits, runs the handler and queues the answer. Internal to the
// HTTP server; lives from the first access-handler call to the completion
// notice.
#include <optional>
#include <string>

#include "kit/HttpConnectionGuard.h"
#include "kit/HttpRequest.h"
#include "kit/HttpResponse.h"

struct MHD_Connection;
struct MHD_Response;
class CHttpRequestHandler;
class CHttpStreamRegistry;

class CHttpExchange {
public:
  // What the server shares with its exchanges.
  struct Server {
    CHttpRequestHandler* handler = nullptr;
    CHttpStreamRegistry* registry = nullptr;
    CHttpConnectionGuard* guard = nullptr;
    unsigned maxHeaderBytes = 0;
    unsigned long long maxBodyBytes = 0;
    unsigned idleTimeoutSeconds = 0;
    std::string serverHeader;
  };
  // Per-connection facts, kept as libmicrohttpd's socket context.
  struct Connection {
    int socket = -1;
    CSocketAddress local;
    CSocketAddress remote;
    std::string rawTarget;  // request-target of the current request as sent
    const char* targetAt = nullptr;  // where libmicrohttpd holds it
    bool ownIdleTimeout = false;     // the answer set its own idle time-out
    bool answered = false;           // an answer was queued on it before
    std::optional<std::string> memo;  // the handler's (CHttpRequest::ConnectionMemo)
    CHttpConnectionGuard::Slot* guardSlot = nullptr;
  };

  CHttpExchange(const Server& server, MHD_Connection* connection, const char* method,
                const char* version);

  // The access-handler calls: headers, then body pieces, then the end.
  // Each returns libmicrohttpd's MHD_YES or MHD_NO (close without answer).
  int Begin();
  int Append(const char* data, size_t size);
  int Finish();
  // The completion notice: ends the progress reports of a file body, then
  // tells its sent callback what went out.
  void Completed(bool complete);

private:
  void ReadHeaders();
  unsigned long long HeaderBytes() const;
  int CheckHead(long long& bodyBytes) const;
  bool TargetHasNul() const;
  void SetIdleTimeout(int seconds);
  CHttpConnectionGuard::Slot* GuardSlot() const { return m_info != nullptr ? m_info->guardSlot : nullptr; }
  int Refuse(int status);
  int RunHandler();
  void SetErrorPage(CHttpResponse& response, int status) const;
  int Queue(CHttpResponse& response);
  MHD_Response* MakeMhdResponse(CHttpResponse& response, long long length, bool& closeAfter);
  // Keeps a file body's sent callback and what it needs to count the bytes.
  void WatchFileBody(CHttpResponse& response, long long length);
  // Bytes of this connection the client acknowledged so far; -1 when unknown.
  long long AckedBytes() const;

  const Server& m_server;
  MHD_Connection* m_connection;
  Connection* m_info = nullptr;
  const char* m_version = nullptr;
  CHttpRequest m_request;
  std::string m_body;
  bool m_answered = false;
  bool m_overflow = false;  // the body passed the cap: the rest is dropped, then 413
  CHttpResponse::SentCallback m_onSent;  // a file body's, with what it needs to count
  long long m_sentLength = 0;
  long long m_ackedBefore = -1;
  long long m_headBytes = 0;
  bool m_watched = false;  // the guard reports the file body's progress
};
