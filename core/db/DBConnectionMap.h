#pragma once
// The process-wide map of one connection kind: the calling thread's id to its
// connection object, guarded by the kind's own mutex. A connection is made and
// opened under that mutex, so other threads wait for a first open (creation,
// migration). A connection whose open failed stays in the map, closed, and is
// opened again by the thread's next request; so a failed open never leaks and
// the pointer handed out stays valid until the thread's entry is closed.
// A thread's closed connection that is open and idle is kept (a few of them,
// newest first) for the next thread that needs one of its kind and file, so a
// short-lived thread (an HTTP request) does not open the file again.
#include <cstddef>
#include <memory>
#include <new>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/db/DBThreadGuard.h"
#include "core/db/DataVersion.h"

template <class T>
class CDBConnectionMap {
public:
  // The calling thread's connection: a kept one for which `fits(T&)` holds,
  // else one made by `make()` (a std::unique_ptr<T>, null when memory runs
  // out); opened by `open(T&)` when it is not open.
  template <class Make, class Open, class Fits>
  T* Get(Make make, Open open, Fits fits) {
    std::lock_guard<std::mutex> lock(m_lock);
    const std::thread::id id = std::this_thread::get_id();
    auto it = m_map.find(id);
    if (it == m_map.end()) {
      std::unique_ptr<T> made = TakeKept(fits);
      try {
        if (!made) made = make();
      } catch (const std::bad_alloc&) {
        return nullptr;
      }
      if (!made) return nullptr;
      it = m_map.emplace(id, std::move(made)).first;
      CDBThreadGuard::Arm();
    }
    T* connection = it->second.get();
    if (!connection->IsOpen()) open(*connection);
    return connection;
  }

  // Closes and deletes every connection, kept ones included; or gives up the
  // calling thread's connection, which is kept when idle and there is room.
  void Close(bool all) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (all) {
      m_map.clear();
      m_kept.clear();
      return;
    }
    auto it = m_map.find(std::this_thread::get_id());
    if (it == m_map.end()) return;
    std::unique_ptr<T> connection = std::move(it->second);
    m_map.erase(it);
    if (!connection->IsIdle()) return;
    if (m_kept.size() == kMaxKept) m_kept.erase(m_kept.begin());
    connection->HandOver();
    m_kept.push_back(std::move(connection));
  }

  size_t Count() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_map.size();
  }

  size_t KeptCount() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_kept.size();
  }

private:
  static constexpr size_t kMaxKept = 4;

  // The newest kept connection that fits; kept ones that no longer can
  // (their file replaced or moved) are closed on the way, and so are the data
  // generation watchers, which may hold such a file open.
  template <class Fits>
  std::unique_ptr<T> TakeKept(Fits& fits) {
    while (!m_kept.empty()) {
      std::unique_ptr<T> connection = std::move(m_kept.back());
      m_kept.pop_back();
      if (fits(*connection)) return connection;
      connection.reset();
      CDataVersion::Close();
    }
    return nullptr;
  }

  std::mutex m_lock;
  std::unordered_map<std::thread::id, std::unique_ptr<T>> m_map;
  std::vector<std::unique_ptr<T>> m_kept;
};
