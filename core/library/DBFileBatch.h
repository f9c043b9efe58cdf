#pragma once
// The files of one page statement, completed together: their streams and
// metadata are read with one statement each for the whole page instead of two
// per file. Lives for one operation on the calling thread's connection.
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/db/DB.h"

class CDBStatement;
class CDBStatementCache;

class CDBFileBatch {
public:
  // With `keep`, the batch's statements are kept in the connection's cache
  // for reuse, and its complete records in CFileRecordCache.
  explicit CDBFileBatch(CDBConnection& connection, bool keep = false)
      : m_connection(connection), m_statements(keep ? &connection.Statements() : nullptr) {}

  // Reads the row (Files column order) into a new record, kept in row order.
  void Add(const CDBStatement& row);
  // Reads the Files rows of `ids` into new records kept in the order of
  // `ids` (an ID without a row is left out). False when the read failed.
  // Files already complete in CFileRecordCache come from there, and the files
  // completed here are kept there, when the connection allows it.
  bool AddByID(const std::vector<int64_t>& ids);
  size_t Size() const { return m_files.size(); }

  // Loads every record's streams and metadata and appends the records to
  // `files` in row order. A file whose streams cannot be read is logged and
  // dropped; with `skipSamePaths` a file whose path is already listed (see
  // IsPathListed) is dropped. Metadata that cannot be read is logged only.
  void Complete(CDB::FileList& files, bool skipSamePaths);
  // The same, with the cache's own records shared instead of copied.
  void Complete(CDB::SharedFileList& files, bool skipSamePaths);

  // Puts a stream into the file's list of its type; false (and a log line)
  // for an unknown type, whose stream is discarded.
  static bool PlaceStream(CDBItemFile& file, std::unique_ptr<CDBStream> stream);
  // Puts one Metadata row into the file by its kind; false (and a log line)
  // for an unknown kind.
  static bool PlaceMetadata(CDBItemFile& file, int64_t id, int32_t kind, std::string data);

  // True when an entry of `items` with an ID above 0 has `path` (compared
  // exactly), scanning in list order; an equal entry whose ID is 0 or below
  // ends the scan with false.
  template <class List>
  static bool IsPathListed(const List& items, std::string_view path);

private:
  using RowMap = std::unordered_map<int64_t, std::unique_ptr<CDBItemFile>>;
  // What LoadMissing read: streams, metadata, and whether the records may be kept.
  struct SLoaded {
    bool streams = true;
    bool metadata = true;
    bool keep = false;
  };

  bool ReadRows(const std::vector<int64_t>& ids, RowMap& rows);
  static std::string IdArray(const std::vector<int64_t>& ids);
  // Streams and metadata of the records not taken from the cache.
  SLoaded LoadMissing();
  // Appends `take(index, keep)` for each record in row order (see Complete).
  template <class List, class Take>
  void CompleteInto(List& files, bool skipSamePaths, const Take& take);
  bool LoadStreams(const std::string& ids);
  bool LoadMetadata(const std::string& ids);
  CDBItemFile* Find(int64_t id);

  bool Prepare(CDBStatement& st, const char* sql) const;

  CDBConnection& m_connection;
  CDBStatementCache* m_statements;
  std::vector<std::unique_ptr<CDBItemFile>> m_files;  // null where m_kept holds the record
  std::vector<std::shared_ptr<const CDBItemFile>> m_kept;  // by m_files index: taken complete from the cache
  uint64_t m_generation = 0;     // data generation of the cached records; 0 none
  std::vector<size_t> m_byId;  // indexes into m_files sorted by ID
};

template <class List>
bool CDBFileBatch::IsPathListed(const List& items, std::string_view path) {
  for (const auto& item : items) {
    if (!item || item->Path != path) continue;
    return item->ID > 0;
  }
  return false;
}
