#pragma once
// The HTTP server's list of body streams being sent, and its stop flag: Stop
// aborts every registered stream and wakes every paused reader. Internal to
// the HTTP server.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <unordered_set>

class CHttpBodyStream;

class CHttpStreamRegistry {
public:
  void Add(CHttpBodyStream* stream);
  void Remove(CHttpBodyStream* stream);
  // Sets the stop flag, aborts every registered stream and wakes every Wait.
  void StopAll();
  // Clears the stop flag (a new start).
  void Reset();
  bool IsStopping() const;
  // Sleeps up to `period`; false when the stop flag is set.
  bool Wait(std::chrono::milliseconds period);
  size_t Count() const;

private:
  mutable std::mutex m_lock;
  std::condition_variable m_wake;
  std::unordered_set<CHttpBodyStream*> m_streams;
  bool m_stopping = false;
};
