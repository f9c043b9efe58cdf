#pragma once
// One SSDP datagram: an HTTP-style request (NOTIFY, M-SEARCH) or response,
// parsed with strict limits and written with CRLF line ends.
#include <string>
#include <utility>
#include <vector>

class CSsdpMessage {
public:
  static constexpr size_t kMaxSize = 8192;
  static constexpr size_t kMaxHeaders = 64;

  // Parses `data`; false (and an empty message) for anything malformed.
  bool Parse(const std::string& data);
  std::string ToString() const;

  // Request: method ("NOTIFY", "M-SEARCH") and target ("*"); response: status code.
  void SetRequest(std::string method, std::string target = "*");
  void SetResponse(int status, std::string reason = "OK");
  bool IsRequest() const { return !m_method.empty(); }
  bool IsResponse() const { return m_status != 0; }
  const std::string& Method() const { return m_method; }
  const std::string& Target() const { return m_target; }
  int Status() const { return m_status; }

  // Header names compare without case; Set replaces the first of that name.
  void SetHeader(const std::string& name, const std::string& value);
  // The first header of that name, trimmed; "" when missing.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;

private:
  std::string m_method, m_target, m_reason;
  int m_status = 0;
  std::vector<std::pair<std::string, std::string>> m_headers;
};
