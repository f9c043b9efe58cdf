// The manager's status queries of the queue tables and its edits of them:
// transcoding jobs and streams shown, jobs cancelled, failed and running
// items, and the folder changes that the folder tree applies.
#include "core/db/DBFolderToProcess.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBHelper.h"
#include "core/db/DBItemToProcess.h"
#include "core/db/DBProcessingFolder.h"
#include "core/db/DBQuery.h"
#include "core/db/DBStatement.h"
#include "core/db/DBStreaming.h"
#include "core/db/DBTranscoding.h"

namespace {

constexpr int kItemFailed = 6;

// Appends one record per row read by `read`.
template <class Record, class Read>
void ReadAll(CDBStatement& st, std::vector<std::unique_ptr<Record>>& records, Read read) {
  while (st.Step() == SQLITE_ROW) {
    auto record = std::make_unique<Record>();
    if (read(st, *record)) records.push_back(std::move(record));
  }
}

// The statement of CancelTranscodings by (origin given, all).
const char* CancelStatement(bool byOrigin, bool all) {
  if (byOrigin)
    return all ? "UPDATE Transcoding SET Status=?2 WHERE Origin=?3"
               : "UPDATE Transcoding SET Status=?2 WHERE Status=?1 AND Origin=?3";
  return all ? "UPDATE Transcoding SET Status=?2" : "UPDATE Transcoding SET Status=?2 WHERE Status=?1";
}

}  // namespace

bool CDBFuncs::ReadRowItemToProcess(const CDBStatement& st, CDBItemToProcess& item) {
  item.ItemID = st.ColumnInt64(0);
  item.ItemType = st.ColumnInt(1);
  item.ItemSubtype = st.ColumnInt(2);
  item.Path = st.ColumnText(3);
  item.Duration = st.ColumnInt64(4);
  item.ThumbnailID = st.ColumnInt64(5);
  item.Status = st.ColumnInt(6);
  item.FileOrigin = st.ColumnInt(7);
  item.IsMaintain = st.ColumnBool(8);
  item.Setting1 = st.ColumnBool(9);
  item.Setting2 = st.ColumnBool(10);
  item.Setting3 = st.ColumnBool(11);
  item.Setting4 = st.ColumnBool(12);
  return true;
}

bool CDBFuncs::ReadRowProcessingFolder(const CDBStatement& st, CDBProcessingFolder& folder) {
  folder.FolderID = st.ColumnInt64(0);
  folder.Path = st.ColumnText(1);
  folder.FileCount = st.ColumnInt(2);
  folder.CurrentCount = st.ColumnInt(3);
  folder.FileOrigin = st.ColumnInt(4);
  folder.ParentID = st.ColumnInt64(5);
  folder.ActionType = st.ColumnInt(6);
  return true;
}

int CDBHelper::GetActiveTranscodingCount() {
  return static_cast<int>(
      CDBQuery::SelectInt64(Handle(), "SELECT COUNT(ID) FROM Transcoding WHERE STATUS<>?1", {TRANSCODING_FAILED}));
}

size_t CDBHelper::GetStreamings(std::vector<std::unique_ptr<CDBStreaming>>& records, bool visibleOnly) {
  CDBStatement st(Handle(), visibleOnly ? "SELECT * FROM Streaming WHERE Visible=1" : "SELECT * FROM Streaming");
  ReadAll(st, records, CDBFuncs::ReadRowStreaming);
  return records.size();
}

size_t CDBHelper::GetTranscodings(std::vector<std::unique_ptr<CDBTranscoding>>& jobs, bool queued, bool all) {
  if (!all) return GetTranscodings(jobs, queued);
  CDBStatement st(Handle(), "SELECT * FROM Transcoding ORDER BY StartTime DESC");
  ReadAll(st, jobs, CDBFuncs::ReadRowTranscoding);
  return jobs.size();
}

bool CDBHelper::CancelTranscodings(int origin, bool all) {
  CDBStatement st(Handle(), CancelStatement(origin != 0, all));
  if (!st.IsPrepared()) return false;
  st.BindInt(2, TRANSCODING_DELETING);
  if (!all) st.BindInt(1, TRANSCODING_QUEUED);
  if (origin != 0) st.BindInt(3, origin);
  return CDBQuery::Store(st, false);
}

bool CDBHelper::DeleteFolderToProcess(int64_t folderId) {
  return CDBQuery::Store(Handle(), "DELETE FROM FoldersToProcess WHERE FolderID=?1", {folderId}, false);
}

bool CDBHelper::DeleteFolderToProcessRow(int64_t rowId) {
  return CDBQuery::Store(Handle(), "DELETE FROM FoldersToProcess WHERE ID=?1", {rowId}, false);
}

void CDBHelper::GetFoldersToProcess(std::vector<std::unique_ptr<CDBFolderToProcess>>& folders) {
  CDBStatement st(Handle(), "SELECT * FROM FoldersToProcess ORDER BY ID ASC LIMIT ?1");
  st.BindInt(1, -1);
  ReadAll(st, folders, [](const CDBStatement& row, CDBFolderToProcess& folder) {
    folder.RowID = row.ColumnInt64(0);
    folder.FolderID = row.ColumnInt64(1);
    folder.Title = row.ColumnText(2);
    folder.ParentID = row.ColumnInt64(3);
    folder.Type = row.ColumnInt(4);
    return true;
  });
}

bool CDBHelper::ClearFailedFiles() {
  return CDBQuery::Store(Handle(), "DELETE FROM ItemsToProcess WHERE Status=?1", {kItemFailed}, false);
}

size_t CDBHelper::GetFailedFiles(std::vector<std::unique_ptr<CDBItemToProcess>>& items) {
  CDBStatement st(Handle(), "SELECT * FROM ItemsToProcess WHERE Status=?1 LIMIT ?2");
  CDBQuery::Bind(st, {kItemFailed, -1});
  ReadAll(st, items, CDBFuncs::ReadRowItemToProcess);
  return items.size();
}

void CDBHelper::GetProcessingItems(std::vector<std::unique_ptr<CDBItemToProcess>>& items,
                                   std::vector<std::unique_ptr<CDBProcessingFolder>>& folders) {
  {
    CDBStatement st(Handle(), "SELECT * FROM ItemsToProcess WHERE Status=?1 OR Status=?2 OR Status=?3");
    CDBQuery::Bind(st, {2, 3, 4});
    ReadAll(st, items, CDBFuncs::ReadRowItemToProcess);
  }
  CDBStatement st(Handle(), "SELECT * FROM ProcessingFolders");
  ReadAll(st, folders, CDBFuncs::ReadRowProcessingFolder);
}
