#pragma once
// The threads of a program that sleep while their queue is empty, as whoever
// queues work reaches them: each is set while it runs and cleared before it
// is freed, under the lock, so that a wake never meets a freed thread. Held
// shared by the callers, which may outlive the threads.
#include <array>
#include <mutex>

class CThread;

class CQueueWakers {
public:
  enum EQueue { kScheduler, kStreaming, kTranscodingFolder, kOnline, kCount };

  // `thread` null: the queue's thread is about to go.
  void Set(EQueue queue, CThread* thread);
  // Any thread: the queue's thread looks again when it sleeps for want of work.
  void Wake(EQueue queue);

private:
  std::mutex m_lock;
  std::array<CThread*, kCount> m_threads{};
};
