#include "kit/SsdpMessage.h"

#include "common/StringUtils.h"

namespace {

bool IsToken(const std::string& text) {
  if (text.empty() || text.size() > 64)
    return false;
  for (unsigned char c : text) {
    if (c <= 32 || c >= 127 || c == ':')
      return false;
  }
  return true;
}

std::vector<std::string> Lines(const std::string& data) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < data.size()) {
    size_t end = data.find('\n', start);
    if (end == std::string::npos)
      end = data.size();
    std::string line = data.substr(start, end - start);
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.empty())
      break;  // end of the headers
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

}  // namespace

bool CSsdpMessage::Parse(const std::string& data) {
  *this = CSsdpMessage{};
  if (data.empty() || data.size() > kMaxSize || data.find('\0') != std::string::npos)
    return false;
  std::vector<std::string> lines = Lines(data);
  if (lines.empty() || lines.size() > kMaxHeaders + 1)
    return false;
  std::vector<std::string> words = vxm::Split(lines[0], ' ');
  if (words.size() < 2)
    return false;
  if (vxm::StartsWithNoCase(words[0], "HTTP/1.")) {
    int status = 0;
    if (!vxm::ParseInt(words[1], status) || status < 100 || status > 599)
      return false;
    m_status = status;
  } else {
    if (!IsToken(words[0]) || words.size() != 3 || !vxm::StartsWithNoCase(words[2], "HTTP/1."))
      return false;
    m_method = words[0];
    m_target = words[1];
  }
  for (size_t i = 1; i < lines.size(); ++i) {
    size_t colon = lines[i].find(':');
    if (colon == std::string::npos || colon == 0)
      return (*this = CSsdpMessage{}), false;
    std::string name = vxm::Trim(lines[i].substr(0, colon));
    if (!IsToken(name))
      return (*this = CSsdpMessage{}), false;
    m_headers.emplace_back(std::move(name), vxm::Trim(lines[i].substr(colon + 1)));
  }
  return true;
}

std::string CSsdpMessage::ToString() const {
  std::string out;
  if (IsRequest())
    out = m_method + " " + m_target + " HTTP/1.1\r\n";
  else
    out = vxm::Format("HTTP/1.1 %d %s\r\n", m_status, m_reason.c_str());
  for (const auto& [name, value] : m_headers) out += name + ": " + value + "\r\n";
  out += "\r\n";
  return out;
}

void CSsdpMessage::SetRequest(std::string method, std::string target) {
  m_method = std::move(method);
  m_target = std::move(target);
  m_status = 0;
}

void CSsdpMessage::SetResponse(int status, std::string reason) {
  m_method.clear();
  m_target.clear();
  m_status = status;
  m_reason = std::move(reason);
}

void CSsdpMessage::SetHeader(const std::string& name, const std::string& value) {
  for (auto& header : m_headers) {
    if (vxm::EqualsNoCase(header.first, name)) {
      header.second = value;
      return;
    }
  }
  m_headers.emplace_back(name, value);
}

std::string CSsdpMessage::Header(const std::string& name) const {
  for (const auto& header : m_headers) {
    if (vxm::EqualsNoCase(header.first, name))
      return header.second;
  }
  return "";
}

bool CSsdpMessage::HasHeader(const std::string& name) const {
  for (const auto& header : m_headers) {
    if (vxm::EqualsNoCase(header.first, name))
      return true;
  }
  return false;
}
