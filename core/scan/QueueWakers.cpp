/*
 * Maps each queue to its thread; WakeIfIdle runs under the lock, so clearing a slot waits for a
 * wake in progress.
 */
#include "core/scan/QueueWakers.h"

#include "kit/Thread.h"

void CQueueWakers::Set(EQueue queue, CThread* thread) {
  std::lock_guard lock(m_lock);
  m_threads[queue] = thread;
}

void CQueueWakers::Wake(EQueue queue) {
  std::lock_guard lock(m_lock);
  if (m_threads[queue]) m_threads[queue]->WakeIfIdle();
}
