#include "core/db/DBPoolCloser.h"

#include <pthread.h>
#include <signal.h>

CDBPoolCloser& CDBPoolCloser::Shared() {
  static auto* closer = new CDBPoolCloser;  // pools live as long as the process too
  return *closer;
}

CDBPoolCloser::~CDBPoolCloser() {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_stop = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

// The thread takes no process signal: it may start before the program blocks
// the ones a thread of its own waits for.
void CDBPoolCloser::Wake(IPool& pool) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_due[&pool] = Clock::time_point::min();
  if (m_running) {
    m_wake.notify_one();
    return;
  }
  if (m_stop) return;
  if (m_thread.joinable()) m_thread.join();  // past its last use of the lock
  m_running = true;
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  m_thread = std::thread([this] {
    pthread_setname_np(pthread_self(), "DB pool closer");
    Run();
  });
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void CDBPoolCloser::Remove(IPool& pool) {
  std::unique_lock<std::mutex> lock(m_lock);
  m_due.erase(&pool);
  m_passEnded.wait(lock, [&] { return m_passing != &pool; });
}

void CDBPoolCloser::Run() {
  std::unique_lock<std::mutex> lock(m_lock);
  while (!m_stop) {
    auto first = m_due.end();
    for (auto it = m_due.begin(); it != m_due.end(); ++it)
      if (first == m_due.end() || it->second < first->second) first = it;
    if (first == m_due.end() || first->second == Clock::time_point::max()) break;
    if (first->second > Clock::now()) {
      m_wake.wait_until(lock, first->second);
      continue;
    }
    IPool* pool = first->first;
    first->second = Clock::time_point::max();
    m_passing = pool;
    lock.unlock();
    const Clock::time_point next = pool->CloseDue();
    lock.lock();
    m_passing = nullptr;
    m_passEnded.notify_all();
    // A request during the pass stays due at once.
    if (auto it = m_due.find(pool); it != m_due.end()) it->second = std::min(it->second, next);
  }
  m_running = false;
}
