#pragma once
// Holds the write lock of a database file from another connection, as a
// second program would, until released.
#include <sqlite3.h>

#include <chrono>
#include <string>
#include <thread>

namespace vxmtest {

// A busy handler that asks again every 200 us for up to 10 s. SQLite's own
// busy timeout sleeps up to 100 ms between tries, and a program making short
// reads and writes back to back can keep a lock or a checkpoint from such a
// connection until its work is done.
inline int RetrySoon(void*, int count) {
  if (count >= 50000) return 0;
  std::this_thread::sleep_for(std::chrono::microseconds(200));
  return 1;
}

class CWriteLock {
public:
  explicit CWriteLock(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
      sqlite3_busy_handler(m_db, &RetrySoon, nullptr);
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
