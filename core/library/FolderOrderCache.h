#pragma once
// Process-wide cache of file IDs in listing order (a folder's files, the
// files a listing statement finds) and of counts, keyed by the statement and
// its bound values (folder, parental level). IDs only: an entry is good for
// the data generation of the main file it was read in (CDataVersion). Least
// recently used entries go first beyond the size bounds. Any thread.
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
  // Column 0 of every row of `sql` with `args` bound to ?1, ?2, ... in order
  // (those beyond the statement's parameters left out); cached like Ordered.
  static std::shared_ptr<const IdList> Column(CDBConnection& connection, const std::string& sql,
                                              std::vector<int64_t> args);
  // The file IDs of the listing statement `sql` (one of "SELECT * FROM
  // Files ..." whose LIMIT and OFFSET are among `args`, bound to ?1, ?2, ...
  // so that they ask for every row a page may show, from the first), in the
  // statement's own order; read with
  // the statement's columns narrowed to Files.ID when SQLite plans both
  // alike, and kept. Null when nothing may be kept now, when the read failed,
  // and, with `shallow`, on the first look at this listing in the data
  // generation: a caller that wants a page near the start then pages with
  // SQLite, which reads fewer rows than a whole listing once.
  static std::shared_ptr<const IdList> Listing(CDBConnection& connection, const std::string& sql,
                                               std::vector<int64_t> args, bool shallow);
  // The IDs [offset, offset + count) of `ids` that it holds; a count below 0
  // means to the end.
  static IdList Slice(const IdList& ids, int64_t offset, int64_t count);
  // Drops every entry.
  static void Clear();
  // Entries held now (for tests).
  static size_t Size();
};
