// Folders whose container update ids must be announced (UpdateIDs), and the
// online-lookup queue with its per-source pacing (OnlineQueue,
// OnlineQueueStatus).
#include <cmath>

#include "core/db/DBHelper.h"
#include "core/db/DBOnlineQueueItem.h"
#include "core/db/DBQuery.h"
#include "core/db/DBStatement.h"
#include "kit/LogManager.h"

namespace {

constexpr double kMillisecondsPerDay = 86400000.0;

// A source may hand out its next lookup when more than one whole second
// (rounded, half away from zero) has passed since the last one. A last
// hand-out more than one second ahead means the clock was set back: the gap
// counts as passed rather than holding the source until the clock catches up.
// One second ahead or less is the other program's hand-out made just after
// this call read the clock, and holds the source.
bool PacingGapPassed(double lastSent, double now) {
  const double ms = std::round((now - lastSent) * kMillisecondsPerDay);
  if (std::isnan(ms)) return true;
  return std::fabs(std::round(ms / 1000.0)) > 1;
}

void ReadOnlineRow(const CDBStatement& st, CDBOnlineQueueItem& item) {
  item.FileID = st.ColumnInt64(1);
  item.FileType = st.ColumnInt(2);
  item.OnlineSource = st.ColumnInt(3);
  item.FileTitle = st.ColumnText(4);
  item.FileArtist = st.ColumnText(5);
  item.FileAlbum = st.ColumnText(6);
  item.ProcessingType = st.ColumnInt(7);
}

}  // namespace

void CDBHelper::AddUpdateID(int64_t folderId) {
  CDBQuery::Execute(*this, "INSERT OR IGNORE INTO UpdateIDs VALUES(?1)", {folderId});
}

void CDBHelper::GetUpdateIDs(std::vector<int64_t>& ids) {
  CDBStatement st(Handle(), "SELECT * FROM UpdateIDs");
  while (st.Step() == SQLITE_ROW) ids.push_back(st.ColumnInt64(0));
}

void CDBHelper::DeleteUpdateID(int64_t folderId) {
  CDBQuery::Execute(Handle(), "DELETE FROM UpdateIDs WHERE FolderID=?1", {folderId});
}

void CDBHelper::ClearUpdateIDs() {
  CDBQuery::Execute(Handle(), "DELETE FROM UpdateIDs");
}

// A lookup queued already (a file processed again) is not queued twice.
void CDBHelper::AddItemToProcessed(const CDBOnlineQueueItem& item) {
  CDBStatement st(Handle(), "INSERT OR IGNORE INTO OnlineQueue VALUES(NULL, ?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  st.BindInt64(1, item.FileID);
  st.BindInt(2, item.FileType);
  st.BindInt(3, item.OnlineSource);
  st.BindText(4, item.FileTitle);
  st.BindText(5, item.FileArtist);
  st.BindText(6, item.FileAlbum);
  st.BindInt(7, item.ProcessingType);
  if (st.Step() != SQLITE_DONE)
    LOG_VXMM(LOG_SEVERE, "Error when adding item %lld to processing database!", static_cast<long long>(item.FileID));
}

// The lookup leaves the queue when it is handed out, not when it completes.
// Both programs may read the same oldest row; only the one whose delete takes
// it hands it out.
bool CDBHelper::GetNextOnlineThreadToProcess(std::unique_ptr<CDBOnlineQueueItem>& item, int source) {
  const double now = Now();
  CDBStatement status(Handle(), "SELECT LastSent FROM OnlineQueueStatus WHERE OnlineSource=?1");
  status.BindInt(1, source);
  if (status.Step() != SQLITE_ROW || !PacingGapPassed(status.ColumnDouble(0), now)) return false;

  CDBStatement st(Handle(), "SELECT * FROM OnlineQueue WHERE OnlineSource=?1 ORDER BY ID ASC LIMIT 1");
  st.BindInt(1, source);
  if (st.Step() != SQLITE_ROW) return false;
  auto next = std::make_unique<CDBOnlineQueueItem>();
  ReadOnlineRow(st, *next);
  const int64_t id = st.ColumnInt64(0);
  st.Finalize();
  status.Finalize();
  if (id > 0 && (CDBQuery::Execute(Handle(), "DELETE FROM OnlineQueue WHERE ID=?1", {id}) != SQLITE_DONE ||
                 sqlite3_changes(Handle()) != 1))
    return false;
  LOG_VXMM(LOG_INFO, "Next online thread to process: %lld, %d, origin: %d, type: %d",
           static_cast<long long>(next->FileID), next->FileType, source, next->ProcessingType);
  item = std::move(next);

  CDBStatement update(Handle(), "UPDATE OnlineQueueStatus SET LastSent=?2 WHERE OnlineSource=?1");
  update.BindInt(1, source);
  update.BindDouble(2, now);
  update.Step();
  return true;
}

bool CDBHelper::HasOnlineQueueItem(int source) {
  CDBStatement st(Handle(), "SELECT ID FROM OnlineQueue WHERE OnlineSource=?1 LIMIT 1");
  st.BindInt(1, source);
  return st.Step() == SQLITE_ROW;
}

int64_t CDBHelper::GetOnlineQueueCount() {
  return CDBQuery::SelectInt64(Handle(), "SELECT COUNT(FileID) FROM OnlineQueue");
}

int64_t CDBHelper::DeleteOnlineQueueSource(int source) {
  if (CDBQuery::Execute(Handle(), "DELETE FROM OnlineQueue WHERE OnlineSource=?1", {source}) != SQLITE_DONE) return 0;
  return sqlite3_changes(Handle());
}
