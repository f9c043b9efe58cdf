// The criteria queue (CriteriaItemsToProcess): items waiting to be filed into
// dynamic folders. Rows carry no origin; either program may take any.
#include "core/db/DBHelper.h"
#include "core/db/DBQuery.h"
#include "core/db/DBStatement.h"
#include "kit/LogManager.h"

void CDBHelper::AddItemToProcessed(int64_t itemId, int kind) {
  if (CDBQuery::Execute(*this, "INSERT INTO CriteriaItemsToProcess VALUES(?1, ?2, ?3)",
                        {itemId, kind, kCriteriaWaiting}) != SQLITE_DONE)
    LOG_VXMM(LOG_SEVERE, "Error when adding criteria %lld to processing database!", static_cast<long long>(itemId));
}

int64_t CDBHelper::GetNextCriteriaToProcess(int& itemType) {
  CDBStatement st(Handle(), "SELECT ItemID, ItemType FROM CriteriaItemsToProcess WHERE Status=?1 LIMIT 1");
  st.BindInt(1, kCriteriaWaiting);
  if (st.Step() != SQLITE_ROW) return 0;
  itemType = st.ColumnInt(1);
  return st.ColumnInt64(0);
}

std::vector<std::pair<int64_t, int>> CDBHelper::GetWaitingCriteria(int limit) {
  std::vector<std::pair<int64_t, int>> items;
  CDBStatement st;
  st.Prepare(Statements(), Handle(), "SELECT ItemID, ItemType FROM CriteriaItemsToProcess WHERE Status=?1 LIMIT ?2");
  st.BindInt(1, kCriteriaWaiting);
  st.BindInt(2, limit);
  while (st.Step() == SQLITE_ROW) items.emplace_back(st.ColumnInt64(0), st.ColumnInt(1));
  return items;
}

void CDBHelper::SetCriteriaProcessed(int64_t itemId, int status) {
  if (CDBQuery::Execute(*this, "UPDATE CriteriaItemsToProcess SET Status=?2 WHERE ItemID=?1", {itemId, status}) !=
      SQLITE_DONE)
    LOG_VXMM(LOG_SEVERE, "Error when setting criteria status %d for item %lld", status,
             static_cast<long long>(itemId));
}

void CDBHelper::RequeueCriteria() {
  if (CDBQuery::Execute(Handle(), "UPDATE CriteriaItemsToProcess SET Status=?1 WHERE Status<>?1", {kCriteriaWaiting}) !=
      SQLITE_DONE)
    LOG_VXMM(LOG_SEVERE, "Unable to requeue criteria items");
}

void CDBHelper::DeleteProcessedCriteria(int64_t itemId) {
  const int rc = CDBQuery::Execute(*this, "DELETE FROM CriteriaItemsToProcess WHERE ItemID=?1", {itemId});
  if (rc != SQLITE_DONE)
    LOG_VXMM(LOG_SEVERE, "Unable to delete criteria from processing queue: %lld (%d)", static_cast<long long>(itemId),
             rc);
}

int64_t CDBHelper::GetCriteriaToProcessCount() {
  return CDBQuery::SelectInt64(Handle(), "SELECT COUNT(ItemID) FROM CriteriaItemsToProcess WHERE Status=?1",
                               {kCriteriaWaiting});
}

bool CDBHelper::IsCriteriaQueued(int64_t itemId) {
  return CDBQuery::HasRow(Handle(), "SELECT ItemID FROM CriteriaItemsToProcess WHERE ItemID=?1", {itemId});
}

// Ends at the first waiting row (the criteria thread asks on every pass).
bool CDBHelper::HasCriteriaToProcess() {
  return CDBQuery::SelectInt64(*this, "SELECT EXISTS(SELECT 1 FROM CriteriaItemsToProcess WHERE Status=?1)",
                               {kCriteriaWaiting}) != 0;
}
