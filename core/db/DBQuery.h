#pragma once
// Short forms for statements whose parameters are all integers (bound to ?1,
// ?2, ... in order): run once, read one integer, test for a row. Statements go
// through CDBFuncs, so they wait and retry like every other.
#include <sqlite3.h>

#include <cstdint>
#include <initializer_list>

class CDBStatement;

class CDBQuery {
public:
  // Steps once: the step's result, 1 when the statement did not prepare.
  static int Execute(sqlite3* db, const char* sql, std::initializer_list<int64_t> args = {});
  // Column 0 of the first row; `none` when no row comes back.
  static int64_t SelectInt64(sqlite3* db, const char* sql, std::initializer_list<int64_t> args = {},
                             int64_t none = 0);
  // True when the statement yields a row.
  static bool HasRow(sqlite3* db, const char* sql, std::initializer_list<int64_t> args = {});
  // Binds `args` to ?1, ?2, ... of `statement`.
  static void Bind(CDBStatement& statement, std::initializer_list<int64_t> args);
};
