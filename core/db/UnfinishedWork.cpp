#include "core/db/UnfinishedWork.h"

#include "core/db/DB.h"
#include "core/db/DBHelper.h"
#include "core/db/DBQuery.h"
#include "core/db/DBStatement.h"

CUnfinishedWork::CUnfinishedWork(CDB& db)
    : m_db(db), m_origin(db.IsServer() ? CDBHelper::kOriginServer : CDBHelper::kOriginManager) {}

// The connection's kept statements: one of each runs for every file added and done.
bool CUnfinishedWork::Add(int64_t id, EKind kind) {
  CDBStatement st;
  if (!st.Prepare(m_db.Statements(), m_db.Handle(), "INSERT OR IGNORE INTO UnfinishedWork VALUES(?1, ?2, ?3, 0)"))
    return false;
  CDBQuery::Bind(st, {id, static_cast<int>(kind), m_origin});
  return CDBQuery::Store(st, false);
}

bool CUnfinishedWork::Finish(int64_t id, EKind kind) {
  CDBStatement st;
  const char* sql = kind == EKind::kWalk ? "DELETE FROM UnfinishedWork WHERE ItemID=?1 AND Kind=?2 AND Origin=?3"
                                         : "DELETE FROM UnfinishedWork WHERE ItemID=?1 AND Kind=?2";
  if (!st.Prepare(m_db.Statements(), m_db.Handle(), sql)) return false;
  CDBQuery::Bind(st, {id, static_cast<int>(kind)});
  if (kind == EKind::kWalk) st.BindInt(3, m_origin);
  return CDBQuery::Store(st, false);
}

std::vector<CUnfinishedWork::SEntry> CUnfinishedWork::List(EKind kind) {
  std::vector<SEntry> entries;
  CDBStatement st(m_db.Handle(),
                  "SELECT ItemID, Attempts FROM UnfinishedWork WHERE Kind=?1 AND Origin=?2 ORDER BY rowid");
  CDBQuery::Bind(st, {static_cast<int>(kind), m_origin});
  while (st.Step() == SQLITE_ROW) entries.push_back({st.ColumnInt64(0), st.ColumnInt(1)});
  return entries;
}

bool CUnfinishedWork::Any() {
  return CDBQuery::HasRow(m_db.Handle(), "SELECT ItemID FROM UnfinishedWork WHERE Origin=?1 LIMIT 1", {m_origin});
}

bool CUnfinishedWork::SetAttempts(int64_t id, EKind kind, int attempts) {
  return CDBQuery::Store(m_db.Handle(), "UPDATE UnfinishedWork SET Attempts=?3 WHERE ItemID=?1 AND Kind=?2",
                         {id, static_cast<int>(kind), attempts}, false);
}
