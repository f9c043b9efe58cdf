#pragma once
// The database side of rating whole folder trees, run on a worker with that
// thread's own main-database connection: collecting what lies below a
// folder, and writing a parental level to folders and files in transactions
// of at most kBatch file updates. Any one thread.
#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

class CDB;

class CItemParentalWalk {
public:
  static constexpr int kBatch = 100;

  explicit CItemParentalWalk(CDB& db) : m_db(db) {}

  // Appends the folders below `folderId` (depth first, one level before the
  // next) and collects their files; the number of files plus folders found.
  size_t CollectFolderContents(int64_t folderId, std::vector<int64_t>& folders, std::set<int64_t>& files);
  // Every folder below gets `level` (their IDs appended to `changedFolders`);
  // the files below are added to `files` for the caller.
  void SetParentalRecursive(int64_t folderId, int level, std::set<int64_t>& files,
                            std::vector<int64_t>& changedFolders);
  // A file update inside the running batch; a new transaction after every kBatch.
  void SetFileParental(int64_t fileId, int level);
  void Begin();
  void End();

private:
  void Counted();

  CDB& m_db;
  bool m_inTransaction = false;
  int m_updates = 0;
};
