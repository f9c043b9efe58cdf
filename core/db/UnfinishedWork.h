#pragma once
// Scanning work that the main database keeps from the moment it begins until
// it is done, so that a program killed or stopped before its queues in the
// helper database were written (or before their last writes) finds it again
// at its next start: a new file's processing and its dynamic folders, written
// in the transaction that adds the file, and the walk of a folder. A row
// carries the origin of the program that began the work. On the calling
// thread's main-database connection.
#include <cstdint>
#include <vector>

class CDB;

class CUnfinishedWork {
public:
  enum class EKind { kProcessing = 1, kDynamicFolders = 2, kWalk = 3 };
  struct SEntry {
    int64_t id = 0;
    int attempts = 0;  // starts the processing was begun again after an interruption
  };

  explicit CUnfinishedWork(CDB& db);

  // True when the row is there (written, or there already).
  bool Add(int64_t id, EKind kind);
  // The work is done: a file's, whichever program began it; a walk's, this
  // program's. True when written.
  bool Finish(int64_t id, EKind kind);
  // This program's work of `kind`, oldest first.
  std::vector<SEntry> List(EKind kind);
  // Whether this program has any.
  bool Any();
  bool SetAttempts(int64_t id, EKind kind, int attempts);

private:
  CDB& m_db;
  const int m_origin;
};
