#pragma once
// Process-wide cache of folders' file IDs in listing order, keyed by folder,
// parental level and the ordering statement. An entry is good for the data
// generation of the main file it was read in (CDataVersion). Least recently
// used entries go first beyond the size bounds. Any thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDBConnection;

class CFolderOrderCache {
public:
  using IdList = std::vector<int64_t>;

  // Every file ID of the folder in the order of `sql` (whose ?1 is the folder,
  // ?2 the offset, ?3 the limit and ?4 the parental level when above 0), from
  // the cache or read on `connection` and kept. Read without keeping while
  // the connection is inside a transaction or has a statement running. Null
  // when the read failed.
  static std::shared_ptr<const IdList> Ordered(CDBConnection& connection, const std::string& sql, int64_t folderId,
                                               int level);
  // Column 0 of every row of `sql` with `args` bound to ?1, ?2, ... in order;
  // cached like Ordered.
  static std::shared_ptr<const IdList> Column(CDBConnection& connection, const std::string& sql,
                                              std::vector<int64_t> args);
  // Drops every entry.
  static void Clear();
  // Entries held now (for tests).
  static size_t Size();
};
