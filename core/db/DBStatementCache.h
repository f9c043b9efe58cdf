#pragma once
// A connection's kept statements, prepared once (SQLITE_PREPARE_PERSISTENT)
// and reused by their SQL text. A statement is taken out while in use, so two
// users of one text never share it; it comes back reset with its bindings
// cleared. Cleared (finalized) before the connection closes. One thread only.
#include <sqlite3.h>

#include <string>
#include <unordered_map>

class CDBStatementCache {
public:
  CDBStatementCache() = default;
  ~CDBStatementCache() { Clear(); }
  CDBStatementCache(const CDBStatementCache&) = delete;
  CDBStatementCache& operator=(const CDBStatementCache&) = delete;

  // A kept statement of `sql` on `db`, or a newly prepared one (waiting like
  // CDBFuncs::SQLPrepare); null when it does not prepare.
  sqlite3_stmt* Take(sqlite3* db, const char* sql);
  // Resets the statement and keeps it for the next Take (finalized when the
  // cache already holds its text or belongs to another handle).
  void Give(sqlite3_stmt* stmt);
  // Finalizes every kept statement.
  void Clear();
  size_t Size() const { return m_kept.size(); }

private:
  static constexpr size_t kMaxKept = 64;
  sqlite3* m_db = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> m_kept;
};
