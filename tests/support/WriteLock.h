#pragma once
// Holds the write lock of a database file from another connection, as a
// second program would, until released.
#include <sqlite3.h>

#include <string>

namespace vxmtest {

class CWriteLock {
public:
  explicit CWriteLock(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
      sqlite3_busy_timeout(m_db, 10000);
      m_held = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
  }
  ~CWriteLock() {
    Release();
    sqlite3_close_v2(m_db);
  }
  CWriteLock(const CWriteLock&) = delete;
  CWriteLock& operator=(const CWriteLock&) = delete;
  bool Held() const { return m_held; }
  void Release() {
    if (m_held) sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    m_held = false;
  }

private:
  sqlite3* m_db = nullptr;
  bool m_held = false;
};

}  // namespace vxmtest
