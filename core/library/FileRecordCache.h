#pragma once
// Process-wide cache of files loaded with their streams and metadata, keyed by
// file ID. An entry is good for the data generation it was read in (see
// CDataVersion): any commit of any connection or process
// ends it, and the first look or keep at a newer generation drops every
// older entry. Hands out deep copies, or the kept records themselves, which no
// one changes; least recently used entries go first beyond the bound. Any thread.
#include <cstdint>
#include <memory>
#include <vector>

class CDBItemFile;

class CFileRecordCache {
public:
  static constexpr size_t kMaxFiles = 20'000;

  // A copy of the file `id` kept at `generation`; null when none.
  static std::unique_ptr<CDBItemFile> Find(uint64_t generation, int64_t id);
  // The kept records of the files `ids` at `generation`, in their order;
  // null where none; one look under the lock for all of them. They are
  // shared and must never be changed.
  static std::vector<std::shared_ptr<const CDBItemFile>> Share(uint64_t generation, const std::vector<int64_t>& ids);
  // Keeps a copy of `file`, read at `generation` (above 0).
  static void Keep(uint64_t generation, const CDBItemFile& file);
  // Keeps `file` itself, which its holders no longer change.
  static void Keep(uint64_t generation, std::shared_ptr<const CDBItemFile> file);
  // Drops every entry.
  static void Clear();
  // Entries held now (for tests).
  static size_t Size();
};
