#pragma once
// What Browse answers read of the databases on every request and only a
// commit changes, kept for the data generation it was read at: the
// configuration's play-counter setting and transcoding folder, which folders
// need no random-order renewal (neither shuffled nor drawn by rules), and
// which devices have per-file format choices. A commit to a file makes its
// facts be read again; nothing is kept while the generation is unknown
// (CDataVersion gives 0) or changed during the read.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

class CDB;
class CDBConfig;

class CBrowseFacts {
public:
  static constexpr size_t kMaxEntries = 4096;

  int PlayCounter(CDBConfig& config);
  std::string TranscodingFolder(CDBConfig& config);

  // Whether the folder `id` was seen at `db`'s generation with an order
  // that no Browse renews.
  bool IsFixedOrder(CDB& db, int64_t id);
  // Notes that the folder `id` has such an order, as read at `generation`
  // (taken before reading it).
  void NoteFixedOrder(CDB& db, uint64_t generation, int64_t id);
  // CDB::HasDeviceForcedFiles.
  bool HasForcedFiles(CDB& db, int64_t deviceId);

private:
  // Whether the kept values of a file hold at `generation`; if not, they
  // are dropped and the file's generation becomes `generation`.
  bool ConfigAt(uint64_t generation);
  bool LibraryAt(uint64_t generation);

  std::mutex m_lock;
  uint64_t m_configGeneration = 0;
  std::optional<int> m_playCounter;
  std::optional<std::string> m_transcodingFolder;
  uint64_t m_libraryGeneration = 0;
  std::unordered_set<int64_t> m_fixedOrder;
  std::unordered_map<int64_t, bool> m_forcedFiles;
};
