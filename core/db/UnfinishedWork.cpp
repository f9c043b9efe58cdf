#include "core/db/UnfinishedWork.h"

#include "core/db/DB.h"
#include "core/db/DBHelper.h"
#include "core/db/DBQuery.h"
#include "core/db/DBStatement.h"

CUnfinishedWork::CUnfinishedWork(CDB& db)
    : m_db(db), m_origin(db.IsServer() ? CDBHelper::kOriginServer : CDBHelper::kOriginManager) {}

bool CUnfinishedWork::Add(int64_t id, EKind kind) {
  return CDBQuery::Store(m_db.Handle(), "INSERT OR IGNORE INTO UnfinishedWork VALUES(?1, ?2, ?3, 0)",
                         {id, static_cast<int>(kind), m_origin}, false);
}

bool CUnfinishedWork::Finish(int64_t id, EKind kind) {
  if (kind == EKind::kWalk)
    return CDBQuery::Store(m_db.Handle(), "DELETE FROM UnfinishedWork WHERE ItemID=?1 AND Kind=?2 AND Origin=?3",
                           {id, static_cast<int>(kind), m_origin}, false);
  return CDBQuery::Store(m_db.Handle(), "DELETE FROM UnfinishedWork WHERE ItemID=?1 AND Kind=?2",
                         {id, static_cast<int>(kind)}, false);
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
