#include "kit/TaskQueue.h"

#include <algorithm>

CTaskQueue::CTaskQueue(std::string name, size_t max_pending, std::chrono::milliseconds idleExit)
    : m_maxPending(max_pending), m_idleExit(idleExit) {
  SetName(std::move(name));
}

CTaskQueue::~CTaskQueue() { Stop(); }

int CTaskQueue::Start() {
  std::lock_guard lock(m_lock);
  m_finishing = false;
  m_accepting = true;
  return Launch() ? 0 : -1;
}

// The thread that ended by itself is joined first. Its last act was to clear
// m_active under m_lock, so it needs the lock no more.
bool CTaskQueue::Launch() {
  if (m_active) return true;
  std::lock_guard start(m_startLock);
  Wait();
  m_active = CThread::Start() == 0;
  return m_active;
}

bool CTaskQueue::Post(Task&& task, bool wake) {
  {
    std::lock_guard lock(m_lock);
    if (!m_accepting || m_finishing || m_tasks.size() >= m_maxPending)
      return false;
    m_tasks.push_back(std::move(task));
    if (!Launch()) {
      task = std::move(m_tasks.back());  // ours: the lock was held since
      m_tasks.pop_back();
      return false;
    }
  }
  if (wake)
    Signal();
  return true;
}

void CTaskQueue::Stop() {
  {
    std::lock_guard lock(m_lock);
    m_accepting = false;
  }
  {
    // No post starts the thread again from here on: it ends and is joined.
    std::lock_guard start(m_startLock);
    CThread::Stop();
    Wait();
  }
  std::lock_guard lock(m_lock);
  m_tasks.clear();
  m_active = false;
}

void CTaskQueue::Finish() {
  {
    std::lock_guard lock(m_lock);
    m_finishing = true;
  }
  Signal();
  std::lock_guard start(m_startLock);
  Wait();
}

void CTaskQueue::Run() {
  auto idleSince = Clock::now();
  while (!IsQuitting()) {
    Task task;
    {
      std::lock_guard lock(m_lock);
      if (!m_tasks.empty()) {
        task = std::move(m_tasks.front());
        m_tasks.pop_front();
      } else if (m_finishing || (m_idleExit.count() > 0 && Clock::now() - idleSince >= m_idleExit)) {
        m_active = false;
        return;
      }
    }
    if (task) {
      task();
      idleSince = Clock::now();
    } else {
      WaitForWork(m_idleExit.count() > 0 ? std::min(kIdleLook, m_idleExit) : kIdleLook);
    }
  }
  std::lock_guard lock(m_lock);
  m_active = false;
}
