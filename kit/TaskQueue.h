#pragma once
// A worker thread that runs posted tasks one after another, in order.
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "kit/Thread.h"

class CTaskQueue : public CThread {
public:
  using Task = std::function<void()>;
  static constexpr std::chrono::milliseconds kIdleLook{1000};
  explicit CTaskQueue(std::string name, size_t max_pending = 256);
  ~CTaskQueue() override;
  int Start() override;
  // Queues a task; false, leaving `task` as it was, when the queue is full,
  // stopping or finishing. Without `wake` the thread is not signalled: it
  // takes the task at its next look, within kIdleLook.
  bool Post(Task&& task, bool wake = true);
  // Ends the thread after the running task; pending tasks are dropped.
  void Stop() override;
  // Runs every task queued so far, then ends the thread; posts are refused
  // from the call on, until the next Start.
  void Finish();

protected:
  void Run() override;

private:
  const size_t m_maxPending;
  std::mutex m_lock;
  std::deque<Task> m_tasks;
  bool m_finishing = false;
};
