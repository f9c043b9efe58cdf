#pragma once
// An HTTP request as the server received it. The path and query are the raw
// request-target text exactly as sent (not percent-decoded): the handler
// decodes them by its own rules.
#include <optional>
#include <string>
#include <string_view>

#include "kit/HttpHeaders.h"
#include "kit/SocketAddress.h"

class CHttpRequest {
public:
  // Any method token as sent ("GET", "SUBSCRIBE", "M-SEARCH" ...).
  const std::string& Method() const { return m_method; }
  // Case-insensitive comparison with the method token.
  bool IsMethod(std::string_view method) const;
  bool IsHead() const { return IsMethod("HEAD"); }
  // The request-target exactly as sent ("/a%20b?x=1").
  const std::string& Target() const { return m_target; }
  // The target before the first '?', raw.
  std::string Path() const;
  // The target after the first '?', raw; empty when there is none.
  std::string Query() const;
  bool HasQuery() const { return m_target.find('?') != std::string::npos; }
  // "HTTP/1.1" or "HTTP/1.0".
  const std::string& Version() const { return m_version; }
  const CHttpHeaders& Headers() const { return m_headers; }
  // Shorthand for Headers().GetOr(name).
  std::string Header(std::string_view name) const { return m_headers.GetOr(name); }
  // The Host header's value, empty when absent.
  std::string Host() const { return m_headers.GetOr("Host"); }
  // The request body (Content-Length or chunked), already read in full.
  const std::string& Body() const { return m_body; }
  // The client's address and the local address the connection came in on.
  const CSocketAddress& RemoteAddress() const { return m_remote; }
  const CSocketAddress& LocalAddress() const { return m_local; }
  // A value a handler keeps with the connection for its later requests (what
  // it found out about the peer, which a connection never changes); unset at
  // first. Null for a request without a connection. A connection serves one
  // request at a time, on one thread.
  std::optional<std::string>* ConnectionMemo() const { return m_connectionMemo; }

  // Filled by the server (and by tests that call handlers directly).
  void SetMethod(std::string method) { m_method = std::move(method); }
  void SetTarget(std::string target) { m_target = std::move(target); }
  void SetVersion(std::string version) { m_version = std::move(version); }
  CHttpHeaders& MutableHeaders() { return m_headers; }
  void SetBody(std::string body) { m_body = std::move(body); }
  void SetAddresses(CSocketAddress local, CSocketAddress remote) {
    m_local = std::move(local);
    m_remote = std::move(remote);
  }
  void SetConnectionMemo(std::optional<std::string>* memo) { m_connectionMemo = memo; }

private:
  std::string m_method;
  std::string m_target;
  std::string m_version = "HTTP/1.1";
  CHttpHeaders m_headers;
  std::string m_body;
  CSocketAddress m_local;
  CSocketAddress m_remote;
  std::optional<std::string>* m_connectionMemo = nullptr;  // the connection's
};
