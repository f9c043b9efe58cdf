#pragma once
// A worker thread that runs posted tasks one after another, in order.
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "kit/Thread.h"

class CTaskQueue : public CThread {
public:
  using Task = std::function<void()>;
  explicit CTaskQueue(std::string name, size_t max_pending = 256);
  ~CTaskQueue() override;
  // Queues a task; false when the queue is full or stopping.
  bool Post(Task task);
  // Ends the thread after the running task; pending tasks are dropped.
  void Stop() override;

protected:
  void Run() override;

private:
  const size_t m_maxPending;
  std::mutex m_lock;
  std::deque<Task> m_tasks;
};
