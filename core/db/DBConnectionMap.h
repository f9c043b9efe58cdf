#pragma once
// The process-wide map of one connection kind: the calling thread's id to its
// connection object, guarded by the kind's own mutex. A connection is made and
// opened under that mutex, so other threads wait for a first open (creation,
// migration). A connection whose open failed stays in the map, closed, and is
// opened again by the thread's next request; so a failed open never leaks and
// the pointer handed out stays valid until the thread's entry is closed.
#include <cstddef>
#include <memory>
#include <new>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/db/DBThreadGuard.h"

template <class T>
class CDBConnectionMap {
public:
  // The calling thread's connection: made by `make()` (a std::unique_ptr<T>,
  // null when memory runs out) and opened by `open(T&)` when it is not open.
  template <class Make, class Open>
  T* Get(Make make, Open open) {
    std::lock_guard<std::mutex> lock(m_lock);
    const std::thread::id id = std::this_thread::get_id();
    auto it = m_map.find(id);
    if (it == m_map.end()) {
      std::unique_ptr<T> made;
      try {
        made = make();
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

  // Closes and deletes the calling thread's connection, or every one.
  void Close(bool all) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (all)
      m_map.clear();
    else
      m_map.erase(std::this_thread::get_id());
  }

  size_t Count() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_map.size();
  }

private:
  std::mutex m_lock;
  std::unordered_map<std::thread::id, std::unique_ptr<T>> m_map;
};
