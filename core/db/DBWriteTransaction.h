#pragma once
// A write that must be all or nothing on one connection: "BEGIN IMMEDIATE
// TRANSACTION", or a savepoint when the caller already holds a transaction.
// Rolled back when it goes uncommitted. The owning thread only.
#include <sqlite3.h>

#include <string>

class CDBWriteTransaction {
public:
  // `name` names the savepoint of the nested form (a plain identifier).
  CDBWriteTransaction(sqlite3* db, const char* name);
  ~CDBWriteTransaction();
  CDBWriteTransaction(const CDBWriteTransaction&) = delete;
  CDBWriteTransaction& operator=(const CDBWriteTransaction&) = delete;

  // False when the transaction could not be begun.
  bool IsOpen() const { return m_open; }
  // True when the changes were committed (or released into the caller's).
  bool Commit();

private:
  bool Run(const std::string& sql);

  sqlite3* m_db;
  std::string m_name;
  bool m_nested;
  bool m_open = false;
};
