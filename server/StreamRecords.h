#pragma once
// The Streaming rows of answers whose body the kernel sends from a finished
// file: one worker finds or makes each row and notes where its send started,
// how far it got (about once a second) and where it ended, in the order the
// answers came, within a second (CTaskQueue's idle look), so that neither a
// database write nor a thread wake-up stands between a request and its first
// byte. Whatever is queued when the object ends is written first. The worker
// ends after 20 s without one; the next answer starts it again. A new row
// wakes the program's streaming-status thread, which sleeps while there is none.
#include <cstdint>
#include <functional>
#include <mutex>

#include "core/db/DBStreaming.h"
#include "kit/TaskQueue.h"

class CStreamRecords {
public:
  using Sent = std::function<void(long long bytes)>;

  CStreamRecords() = default;
  ~CStreamRecords() { Finish(); }
  CStreamRecords(const CStreamRecords&) = delete;
  CStreamRecords& operator=(const CStreamRecords&) = delete;

  // The row of `record` (its file and device) is found, or made from it, and
  // notes `startByte` of `record.TotalBytes`. The returned callback notes that
  // `bytes` were sent from `startByte`: as the send goes on, and at its end.
  Sent Started(CDBStreaming record, int64_t startByte);

  // Writes what is queued and ends the worker; later records are written on
  // the calling thread. Before the databases close: the worker holds a connection.
  void Finish() { m_queue.Finish(); }

  // The row's id, found or made from `record` on the calling thread; 0 when
  // the helper database cannot be opened.
  int64_t FindOrAdd(CDBStreaming& record);
  // Before the first answer: what wakes the thread that turns the rows into play counts.
  void SetStatusWaker(std::function<void()> wake) { m_wakeStatus = std::move(wake); }

private:
  // Queues `task`; runs it on the calling thread when the queue refuses it:
  // while the object ends, or under a flood that filled the queue (then a
  // send's end may be noted before its start).
  void Post(CTaskQueue::Task task);

  CTaskQueue m_queue{"Stream records", 65536, std::chrono::seconds(20)};
  std::mutex m_startLock;
  bool m_started = false;
  std::function<void()> m_wakeStatus;
};
