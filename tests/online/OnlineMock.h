#pragma once
// Mock online services on 127.0.0.1: canned answers by path (the query is
// ignored for matching), every request target recorded. Unknown paths get 404.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kit/LoopbackHttpServer.h"

class COnlineMock {
public:
  COnlineMock() : m_server([this](const std::string& target, const std::string&) { return Serve(target); }) {}

  std::string Base() const { return "http://127.0.0.1:" + std::to_string(m_server.Port()); }
  // Answers `path` with status 200 and `body` (or with a raw answer, or "HANG").
  void Json(const std::string& path, const std::string& body) { Raw(path, Answer(200, body)); }
  void Raw(const std::string& path, const std::string& answer) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_routes[path] = answer;
  }
  static std::string Answer(int status, const std::string& body) {
    return vxmtest::CLoopbackHttpServer::Answer(status, body);
  }
  std::vector<std::string> Targets() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_targets;
  }
  // The recorded targets whose path is `path`.
  std::vector<std::string> TargetsOf(const std::string& path) const {
    std::vector<std::string> found;
    for (const std::string& target : Targets())
      if (target.substr(0, target.find('?')) == path) found.push_back(target);
    return found;
  }
  size_t Count() const { return Targets().size(); }

  // Tiny bytes that start like pictures.
  static std::string Jpeg() { return std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11) + "jpeg-bytes"; }
  static std::string Png() { return std::string("\x89PNG\r\n\x1A\n", 8) + "png-bytes"; }

private:
  std::string Serve(const std::string& target) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_targets.push_back(target);
    auto found = m_routes.find(target.substr(0, target.find('?')));
    return found == m_routes.end() ? Answer(404, "none") : found->second;
  }

  mutable std::mutex m_lock;
  std::map<std::string, std::string> m_routes;
  std::vector<std::string> m_targets;
  vxmtest::CLoopbackHttpServer m_server;  // last: stopped before the routes go
};
