#pragma once
// A worker thread that runs posted tasks one after another, in order. With an
// idle exit the thread ends once it has had no task for that long, and the
// next post starts it again, so that a quiet program holds no such thread.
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
  // `idleExit` zero: the thread runs from Start until Stop.
  explicit CTaskQueue(std::string name, size_t max_pending = 256,
                      std::chrono::milliseconds idleExit = std::chrono::milliseconds::zero());
  ~CTaskQueue() override;
  int Start() override;
  // Queues a task; false, leaving `task` as it was, when the queue is full,
  // not started, stopping or finishing (or its thread cannot start again).
  // Without `wake` the thread is not signalled: it takes the task at its next
  // look, within kIdleLook.
  bool Post(Task&& task, bool wake = true);
  // Ends the thread after the running task; pending tasks are dropped.
  void Stop() override;
  // Runs every task queued so far, then ends the thread; posts are refused
  // from the call on, until the next Start.
  void Finish();

protected:
  void Run() override;

private:
  using Clock = std::chrono::steady_clock;
  // Under m_lock: (re)starts the thread unless it runs; false when it cannot.
  bool Launch();

  const size_t m_maxPending;
  const std::chrono::milliseconds m_idleExit;
  std::mutex m_lock;
  std::deque<Task> m_tasks;
  bool m_accepting = false;  // between Start and Stop
  bool m_finishing = false;
  bool m_active = false;     // the thread runs or is about to
  std::mutex m_startLock;    // a (re)start, or a stop's join; taken after m_lock
};
