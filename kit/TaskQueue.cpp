#include "kit/TaskQueue.h"

CTaskQueue::CTaskQueue(std::string name, size_t max_pending) : m_maxPending(max_pending) {
  SetName(std::move(name));
}

CTaskQueue::~CTaskQueue() { Stop(); }

int CTaskQueue::Start() {
  {
    std::lock_guard lock(m_lock);
    m_finishing = false;
  }
  return CThread::Start();
}

bool CTaskQueue::Post(Task&& task, bool wake) {
  {
    std::lock_guard lock(m_lock);
    if (IsQuitting() || m_finishing || m_tasks.size() >= m_maxPending)
      return false;
    m_tasks.push_back(std::move(task));
  }
  if (wake)
    Signal();
  return true;
}

void CTaskQueue::Stop() {
  CThread::Stop();
  Wait();
  std::lock_guard lock(m_lock);
  m_tasks.clear();
}

void CTaskQueue::Finish() {
  {
    std::lock_guard lock(m_lock);
    m_finishing = true;
  }
  Signal();
  Wait();
}

void CTaskQueue::Run() {
  while (!IsQuitting()) {
    Task task;
    {
      std::lock_guard lock(m_lock);
      if (!m_tasks.empty()) {
        task = std::move(m_tasks.front());
        m_tasks.pop_front();
      } else if (m_finishing) {
        return;
      }
    }
    if (task)
      task();
    else
      WaitForWork(kIdleLook);
  }
}
