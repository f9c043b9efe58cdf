#pragma once
// One prepared statement, finalized when the object goes. Prepares and steps
// through CDBFuncs; bound texts are copied once into buffers the statement
// keeps until it is finalized. Binding indexes start at 1, columns at 0.
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "core/db/StringConverter.h"

class CDBStatementCache;

class CDBStatement {
public:
  CDBStatement() = default;
  // Prepares at once; test IsPrepared().
  CDBStatement(sqlite3* db, const char* sql) { Prepare(db, sql); }
  ~CDBStatement() { Finalize(); }
  CDBStatement(const CDBStatement&) = delete;
  CDBStatement& operator=(const CDBStatement&) = delete;

  bool Prepare(sqlite3* db, const char* sql);
  // Takes the statement from `cache` (see CDBStatementCache); Finalize gives it back.
  bool Prepare(CDBStatementCache& cache, sqlite3* db, const char* sql);
  bool IsPrepared() const { return m_stmt != nullptr; }
  // CDBFuncs::SQLStep: 100 row, 101 done, 19 constraint, other codes; 1 when not prepared.
  int Step();
  void Reset();
  void Finalize();
  sqlite3_stmt* Get() const { return m_stmt; }

  // Binding does nothing on a statement that did not prepare.
  void BindText(int index, std::string_view text);
  void BindInt64(int index, int64_t value);
  void BindInt(int index, int value) { BindInt64(index, value); }
  void BindBool(int index, bool value) { BindInt64(index, value ? 1 : 0); }
  void BindDouble(int index, double value);
  void BindNull(int index);

  // A NULL column reads as "", 0 or 0.0.
  std::string ColumnText(int column) const;
  int64_t ColumnInt64(int column) const;
  int ColumnInt(int column) const { return static_cast<int>(ColumnInt64(column)); }
  bool ColumnBool(int column) const { return ColumnInt64(column) != 0; }
  double ColumnDouble(int column) const;
  bool ColumnIsNull(int column) const;

private:
  CStringConverter m_texts;  // declared first: outlives the statement
  sqlite3_stmt* m_stmt = nullptr;
  CDBStatementCache* m_cache = nullptr;  // where the statement goes back; null: finalized
};
