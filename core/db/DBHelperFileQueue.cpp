// The file-processing queue (ItemsToProcess): inserting, claiming, progress,
// and the clean-up when a program starts or stops.
#include "core/db/DBHelper.h"
#include "core/db/DBItemToProcess.h"
#include "core/db/DBQuery.h"
#include "core/db/DBStoreCheck.h"
#include "core/db/DBStatement.h"
#include "kit/LogManager.h"

namespace {

enum EItemStatus : int {
  ITEM_WAITING = 0,
  ITEM_CLAIMED = 1,
  ITEM_VIDEO = 2,
  ITEM_MUSIC = 3,
  ITEM_PHOTO = 4,
  ITEM_FINISHED = 5,
  ITEM_FAILED = 6,
};

void ReadClaimedItem(const CDBStatement& st, CDBItemToProcess& item) {
  item.ItemID = st.ColumnInt64(0);
  item.ItemType = st.ColumnInt(1);
  item.IsMaintain = st.ColumnBool(2);
  bool* settings[] = {&item.Setting1, &item.Setting2, &item.Setting3, &item.Setting4,
                      &item.Setting5, &item.Setting6, &item.Setting7, &item.Setting8};
  for (int i = 0; i < 8; ++i) *settings[i] = st.ColumnBool(3 + i);
  item.Setting9 = st.ColumnInt(11);
}

}  // namespace

bool CDBHelper::AddItemToProcessed(const CDBItemToProcess& item) {
  CDBStatement st;
  st.Prepare(Statements(), Handle(),
             "INSERT INTO ItemsToProcess VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, "
             "?16, ?17, ?18)");
  st.BindInt64(1, item.ItemID);
  st.BindInt(2, item.ItemType);
  st.BindInt(3, item.ItemSubtype);
  st.BindText(4, item.Path);
  st.BindInt64(5, item.Duration);
  st.BindInt64(6, item.ThumbnailID);
  st.BindInt(7, ITEM_WAITING);
  st.BindInt(8, Origin());
  st.BindBool(9, item.IsMaintain);
  const bool settings[] = {item.Setting1, item.Setting2, item.Setting3, item.Setting4,
                           item.Setting5, item.Setting6, item.Setting7, item.Setting8};
  for (int i = 0; i < 8; ++i) st.BindBool(10 + i, settings[i]);
  st.BindInt(18, item.Setting9);
  const int rc = st.Step();
  if (rc != SQLITE_DONE)
    LOG_VXMM(CDBStoreCheck::FailureLevel(), "Error when adding item %lld to processing database!",
             static_cast<long long>(item.ItemID));
  return rc == SQLITE_DONE || (rc & 0xff) == SQLITE_CONSTRAINT;
}

// The claim is one UPDATE, so two programs never take the same waiting row.
bool CDBHelper::GetNextFileToProcess(std::unique_ptr<CDBItemToProcess>& item, int origin, bool skipVideos,
                                     bool videoFirst) {
  const std::string type = skipVideos ? " AND ItemType<>11" : "";
  // Videos first, the longest of them first: it takes longest, and started
  // last it would keep the scan going alone.
  const std::string order = !skipVideos && videoFirst ? " ORDER BY ItemType<>11, Duration DESC" : "";
  const std::string claim = "UPDATE ItemsToProcess SET Status=?1, FileOrigin=?2 WHERE ItemID IN (SELECT ItemID FROM "
                            "ItemsToProcess WHERE Status=?3" + type + order + " LIMIT 1)";
  CDBQuery::Execute(*this, claim.c_str(), {ITEM_CLAIMED, origin, ITEM_WAITING});
  // The oldest row this program holds claimed: the one just taken, or one a
  // killed run of this program left behind.
  const std::string claimed = "SELECT ItemID, ItemType, IsMaintain, Setting1, Setting2, Setting3, Setting4, Setting5, "
                              "Setting6, Setting7, Setting8, Setting9 FROM ItemsToProcess WHERE Status=?1 AND "
                              "FileOrigin=?2" + type + " LIMIT 1";
  CDBStatement st;
  st.Prepare(Statements(), Handle(), claimed.c_str());
  CDBQuery::Bind(st, {ITEM_CLAIMED, origin});
  if (st.Step() != SQLITE_ROW) return false;
  auto next = std::make_unique<CDBItemToProcess>();
  ReadClaimedItem(st, *next);
  LOG_VXMM(LOG_INFO, "Next file to process: %lld, %d, origin: %d", static_cast<long long>(next->ItemID),
           next->ItemType, origin);
  item = std::move(next);
  return true;
}

bool CDBHelper::GetFileToProcess(int64_t itemId, std::string& path, int& type, int& subtype, int64_t& duration) {
  CDBStatement st;
  st.Prepare(Statements(), Handle(),
             "SELECT Path, ItemType, ItemSubtype, Duration FROM ItemsToProcess WHERE ItemID=?1");
  st.BindInt64(1, itemId);
  if (st.Step() != SQLITE_ROW) return false;
  path = st.ColumnText(0);
  type = st.ColumnInt(1);
  subtype = st.ColumnInt(2);
  duration = st.ColumnInt64(3);
  return true;
}

bool CDBHelper::SetFileProcessed(int64_t itemId, std::string path, int64_t thumbnailId, int status) {
  const bool full = !path.empty() || thumbnailId != 0;
  CDBStatement st;
  st.Prepare(Statements(), Handle(),
             full ? "UPDATE ItemsToProcess SET Path=?2, ThumbnailID=?4, Status=?3 WHERE ItemID=?1"
                  : "UPDATE ItemsToProcess SET Status=?3 WHERE ItemID=?1");
  st.BindInt64(1, itemId);
  st.BindInt(3, status);
  if (full) {
    st.BindText(2, path);
    st.BindInt64(4, thumbnailId);
  }
  if (st.Step() == SQLITE_DONE) return true;
  LOG_VXMM(CDBStoreCheck::FailureLevel(), "Error when setting status %d to file %lld", status,
           static_cast<long long>(itemId));
  return false;
}

bool CDBHelper::DeleteProcessedFile(int64_t itemId) {
  const int rc = CDBQuery::Execute(*this, "DELETE FROM ItemsToProcess WHERE ItemID=?1", {itemId});
  if (rc == SQLITE_DONE) return true;
  LOG_VXMM(CDBStoreCheck::FailureLevel(), "Unable to delete item from processing queue: %lld (%d)",
           static_cast<long long>(itemId), rc);
  return false;
}

// Only this program's rows: the other program's claims stay with it.
void CDBHelper::ResetItemsToProcess() {
  CDBQuery::Execute(Handle(),
                    "UPDATE ItemsToProcess SET Status=?1 WHERE (Status=?2 OR Status=?3) AND FileOrigin=?4",
                    {ITEM_WAITING, ITEM_CLAIMED, ITEM_FINISHED, Origin()});
}

// Rows a killed run was processing fail (the file may be what killed it);
// rows it had claimed, or finished without deleting them (their last writes
// may be missing), are done again.
void CDBHelper::RecoverInterruptedItems() {
  CDBQuery::Execute(Handle(),
                    "UPDATE ItemsToProcess SET Status=?1 WHERE FileOrigin=?2 AND (Status=?3 OR Status=?4 OR Status=?5)",
                    {ITEM_FAILED, Origin(), ITEM_VIDEO, ITEM_MUSIC, ITEM_PHOTO});
  CDBQuery::Execute(Handle(), "UPDATE ItemsToProcess SET Status=?1 WHERE FileOrigin=?2 AND (Status=?3 OR Status=?4)",
                    {ITEM_WAITING, Origin(), ITEM_CLAIMED, ITEM_FINISHED});
  CDBQuery::Execute(Handle(), "DELETE FROM ProcessingFolders WHERE FileOrigin=?1", {Origin()});
}

int64_t CDBHelper::GetItemsToProcessCount() {
  return CDBQuery::SelectInt64(Handle(), "SELECT COUNT(ItemID) FROM ItemsToProcess");
}

int CDBHelper::GetItemStatus(int64_t itemId) {
  return static_cast<int>(CDBQuery::SelectInt64(
      Handle(), "SELECT IFNULL(MIN(Status), -1) FROM ItemsToProcess WHERE ItemID=?1", {itemId}, -1));
}

int64_t CDBHelper::GetUnprocessedItemsCount() {
  return CDBQuery::SelectInt64(Handle(), "SELECT COUNT(ItemID) FROM ItemsToProcess WHERE Status<>?1", {ITEM_FAILED});
}

// Ends at the first such row: the queue's and the watchers' polls ask this
// on every pass, and a count would read every row each time.
bool CDBHelper::HasUnprocessedItems() {
  return CDBQuery::SelectInt64(*this, "SELECT EXISTS(SELECT 1 FROM ItemsToProcess WHERE Status<>?1)",
                               {ITEM_FAILED}) != 0;
}

void CDBHelper::GetItemsToProcessCounts(int64_t& videos, int64_t& music, int64_t& photos) {
  CDBStatement st;
  st.Prepare(Statements(), Handle(),
             "SELECT COUNT(ItemID) FROM ItemsToProcess WHERE Status=?1 UNION ALL SELECT COUNT(ItemID) FROM "
             "ItemsToProcess WHERE Status=?2 UNION ALL SELECT COUNT(ItemID) FROM ItemsToProcess WHERE Status=?3");
  CDBQuery::Bind(st, {ITEM_VIDEO, ITEM_MUSIC, ITEM_PHOTO});
  for (int64_t* count : {&videos, &music, &photos}) {
    if (st.Step() != SQLITE_ROW) return;
    *count = st.ColumnInt64(0);
  }
}
