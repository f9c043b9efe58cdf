#pragma once
// What the online queue shares with its lookup threads: the list of running
// lookups and the stop flag. Held through std::shared_ptr by the queue and by
// every lookup, so a lookup that outlives the queue still finds it. Any thread.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

class CThreadProcessOnline;

class COnlineLookupList {
public:
  void Add(CThreadProcessOnline* lookup) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_lookups.push_back(lookup);
  }
  void Remove(CThreadProcessOnline* lookup) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_lookups.erase(std::remove(m_lookups.begin(), m_lookups.end(), lookup), m_lookups.end());
  }
  size_t Count() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_lookups.size();
  }
  // Set once when the queue stops: lookups end and their downloads are cancelled.
  void SetQuit() { m_quit.store(true, std::memory_order_release); }
  bool IsQuitting() const { return m_quit.load(std::memory_order_acquire); }
  const std::atomic<bool>& QuitFlag() const { return m_quit; }

private:
  mutable std::mutex m_lock;
  std::vector<CThreadProcessOnline*> m_lookups;
  std::atomic<bool> m_quit{false};
};
