#pragma once
// One log file shared by the file handlers that name it. Opened on the first
// line (append, mode 0600); closed when the last handler lets go of it.
#include <cstdio>
#include <memory>
#include <string>

class CLogFile {
public:
  explicit CLogFile(std::string path) : m_path(std::move(path)) {}
  // Appends `line` and a newline; flushes when `flush`. Called under the manager's lock.
  void Write(const std::string& line, bool flush);
  const std::string& Path() const { return m_path; }

private:
  struct Closer {
    void operator()(FILE* file) const { fclose(file); }
  };
  bool Open();
  std::string m_path;
  std::unique_ptr<FILE, Closer> m_file;
  bool m_failed = false;
};
