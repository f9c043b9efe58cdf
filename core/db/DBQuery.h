#pragma once
// Short forms for statements whose parameters are all integers (bound to ?1,
// ?2, ... in order): run once, read one integer, test for a row. Statements go
// through CDBFuncs, so they wait and retry like every other.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

class CDBConnection;
class CDBStatement;

// One value bound by CDBQuery::Store: NULL, an integer (flags as 0 or 1), a
// double (OLE dates) or a UTF-8 text. A text is not copied: it must outlive the call.
class CDBValue {
public:
  enum EKind { kNull, kInteger, kDouble, kText };
  CDBValue(std::nullptr_t) {}
  CDBValue(int value) : m_kind(kInteger), m_integer(value) {}
  CDBValue(int64_t value) : m_kind(kInteger), m_integer(value) {}
  CDBValue(bool value) : m_kind(kInteger), m_integer(value ? 1 : 0) {}
  CDBValue(double value) : m_kind(kDouble), m_double(value) {}
  CDBValue(std::string_view value) : m_kind(kText), m_text(value) {}
  CDBValue(const std::string& value) : m_kind(kText), m_text(value) {}
  CDBValue(const char* value) : m_kind(kText), m_text(value) {}

  void BindTo(CDBStatement& statement, int index) const;

private:
  EKind m_kind = kNull;
  int64_t m_integer = 0;
  double m_double = 0.0;
  std::string_view m_text;
};

class CDBQuery {
public:
  // Steps once: the step's result, 1 when the statement did not prepare.
  static int Execute(sqlite3* db, const char* sql, std::initializer_list<int64_t> args = {});
  // Column 0 of the first row; `none` when no row comes back.
  static int64_t SelectInt64(sqlite3* db, const char* sql, std::initializer_list<int64_t> args = {},
                             int64_t none = 0);
  // True when the statement yields a row.
  static bool HasRow(sqlite3* db, const char* sql, std::initializer_list<int64_t> args = {});
  // The same with the statement kept by the connection (see CDBStatementCache),
  // for the statements a thread runs again and again.
  static int Execute(CDBConnection& connection, const char* sql, std::initializer_list<int64_t> args = {});
  static int64_t SelectInt64(CDBConnection& connection, const char* sql, std::initializer_list<int64_t> args = {},
                             int64_t none = 0);
  static bool HasRow(CDBConnection& connection, const char* sql, std::initializer_list<int64_t> args = {});
  // Binds `args` to ?1, ?2, ... of `statement`.
  static void Bind(CDBStatement& statement, std::initializer_list<int64_t> args);
  // One write: `values` bound to ?1, ?2, ..., stepped once. True when it ran to
  // its end and, with `rowRequired`, changed at least one row (an id that names
  // nothing changes none). Anything else is logged at 500 and gives false; a
  // statement that did not prepare or step was logged by CDBFuncs already.
  static bool Store(sqlite3* db, const char* sql, std::initializer_list<CDBValue> values, bool rowRequired = true);
  // The same on a statement prepared (and perhaps bound) by the caller.
  static bool Store(CDBStatement& statement, bool rowRequired = true);
};
