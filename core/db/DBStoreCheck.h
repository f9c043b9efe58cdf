#pragma once
// Whether the writes of one unit of work on the calling thread were all
// stored. The statement layer notes every statement it gives up for want of
// storage: no space, an I/O error, a read-only file, no memory, or a lock held
// longer than its waits. A unit of work that saw one is not done: its queue
// row waits again and the work is redone once there is room.
//
// While its caller has already told of an outage, the statement layer's own
// failure lines go out at level FINER (CDBQuietFailures), so that retries do
// not flood the log. Both are per thread, as the connections are.
#include <cstdint>

class CDBStoreCheck {
public:
  CDBStoreCheck() : m_start(Failures()), m_storageStart(StorageFailures()) {}
  // No such failure on this thread since construction.
  bool Stored() const { return Failures() == m_start; }
  // One of them was for want of storage, not a lock held too long: the
  // caller's queue is in an outage (CStorageOutage), not merely to retry soon.
  bool OutOfStorage() const { return StorageFailures() != m_storageStart; }

  // The statement layer: `rc` ended a statement; counted when it is one of the failures above.
  static void Note(int rc);
  static bool IsStorageFailure(int rc);
  // The level of a failure line now: LOG_SEVERE, or LOG_FINER while quiet.
  static int FailureLevel();
  static uint64_t Failures();
  static uint64_t StorageFailures();

private:
  const uint64_t m_start;
  const uint64_t m_storageStart;
};

// Lowers this thread's failure lines to FINER while it lives and `quiet` holds.
class CDBQuietFailures {
public:
  explicit CDBQuietFailures(bool quiet = true);
  ~CDBQuietFailures();
  CDBQuietFailures(const CDBQuietFailures&) = delete;
  CDBQuietFailures& operator=(const CDBQuietFailures&) = delete;

private:
  const bool m_quiet;
};
