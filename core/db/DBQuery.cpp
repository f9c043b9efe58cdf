#include "core/db/DBQuery.h"

#include "core/db/DBConnection.h"
#include "core/db/DBStatement.h"

void CDBQuery::Bind(CDBStatement& statement, std::initializer_list<int64_t> args) {
  int index = 1;
  for (int64_t value : args) statement.BindInt64(index++, value);
}

int CDBQuery::Execute(sqlite3* db, const char* sql, std::initializer_list<int64_t> args) {
  CDBStatement statement(db, sql);
  if (!statement.IsPrepared()) return SQLITE_ERROR;
  Bind(statement, args);
  return statement.Step();
}

int64_t CDBQuery::SelectInt64(sqlite3* db, const char* sql, std::initializer_list<int64_t> args, int64_t none) {
  CDBStatement statement(db, sql);
  Bind(statement, args);
  return statement.Step() == SQLITE_ROW ? statement.ColumnInt64(0) : none;
}

bool CDBQuery::HasRow(sqlite3* db, const char* sql, std::initializer_list<int64_t> args) {
  CDBStatement statement(db, sql);
  Bind(statement, args);
  return statement.Step() == SQLITE_ROW;
}

int CDBQuery::Execute(CDBConnection& connection, const char* sql, std::initializer_list<int64_t> args) {
  CDBStatement statement;
  if (!statement.Prepare(connection.Statements(), connection.Handle(), sql)) return SQLITE_ERROR;
  Bind(statement, args);
  return statement.Step();
}

int64_t CDBQuery::SelectInt64(CDBConnection& connection, const char* sql, std::initializer_list<int64_t> args,
                              int64_t none) {
  CDBStatement statement;
  statement.Prepare(connection.Statements(), connection.Handle(), sql);
  Bind(statement, args);
  return statement.Step() == SQLITE_ROW ? statement.ColumnInt64(0) : none;
}

bool CDBQuery::HasRow(CDBConnection& connection, const char* sql, std::initializer_list<int64_t> args) {
  CDBStatement statement;
  statement.Prepare(connection.Statements(), connection.Handle(), sql);
  Bind(statement, args);
  return statement.Step() == SQLITE_ROW;
}
