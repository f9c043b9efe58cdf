// Folders being walked (ProcessingFolders) and folder-tree changes waiting for
// the manager's tree (FoldersToProcess).
#include "core/db/DBHelper.h"
#include "core/db/DBProcessingFolder.h"
#include "core/db/DBQuery.h"
#include "core/db/DBStoreCheck.h"
#include "core/db/DBStatement.h"
#include "kit/LogManager.h"

namespace {
constexpr const char* kSelectFolder = "SELECT FolderID FROM ProcessingFolders WHERE FolderID=?1";
}

bool CDBHelper::AddItemToProcessed(const CDBProcessingFolder& folder) {
  CDBStatement st;
  st.Prepare(Statements(), Handle(), "INSERT INTO ProcessingFolders VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  st.BindInt64(1, folder.FolderID);
  st.BindText(2, folder.Path);
  st.BindInt(3, folder.FileCount);
  st.BindInt(4, folder.CurrentCount);
  st.BindInt(5, Origin());
  st.BindInt64(6, folder.ParentID);
  st.BindInt(7, folder.ActionType);
  const int rc = st.Step();
  if (rc != SQLITE_DONE)
    LOG_VXMM(CDBStoreCheck::FailureLevel(), "Error when adding folder %lld to processing database!",
             static_cast<long long>(folder.FolderID));
  return rc == SQLITE_DONE || (rc & 0xff) == SQLITE_CONSTRAINT;
}

bool CDBHelper::IsFolderProcessing(int64_t folderId) {
  return CDBQuery::HasRow(*this, kSelectFolder, {folderId});
}

void CDBHelper::SetFolderFileCount(int64_t folderId, int count) {
  if (!IsFolderProcessing(folderId))
    LOG_VXMM(LOG_SEVERE, "Folder not found in processing: %lld", static_cast<long long>(folderId));
  if (CDBQuery::Execute(Handle(), "UPDATE ProcessingFolders SET FileCount=?2 WHERE FolderID=?1", {folderId, count}) !=
      SQLITE_DONE)
    LOG_VXMM(CDBStoreCheck::FailureLevel(), "Error when setting file count %d for folder %lld", count,
             static_cast<long long>(folderId));
}

void CDBHelper::SetFolderCurrentCount(int64_t folderId, int count) {
  if (CDBQuery::Execute(*this, "UPDATE ProcessingFolders SET CurrentCount=?2 WHERE FolderID=?1",
                        {folderId, count}) != SQLITE_DONE)
    LOG_VXMM(CDBStoreCheck::FailureLevel(), "Error when setting current count %d for folder %lld", count,
             static_cast<long long>(folderId));
}

bool CDBHelper::DeleteProcessedFolder(int64_t folderId) {
  const int rc = CDBQuery::Execute(*this, "DELETE FROM ProcessingFolders WHERE FolderID=?1", {folderId});
  if (rc == SQLITE_DONE) return true;
  LOG_VXMM(CDBStoreCheck::FailureLevel(), "Unable to delete folder from processing queue: %lld (%d)",
           static_cast<long long>(folderId), rc);
  return false;
}

int64_t CDBHelper::GetProcessingFoldersCount() {
  return CDBQuery::SelectInt64(*this, "SELECT COUNT(FolderID) FROM ProcessingFolders");
}

void CDBHelper::GetProcessingFoldersTotals(int64_t& fileCount, int64_t& currentCount) {
  CDBStatement st;
  st.Prepare(Statements(), Handle(), "SELECT SUM(FileCount), SUM(CurrentCount) FROM ProcessingFolders");
  if (st.Step() != SQLITE_ROW) return;
  fileCount = st.ColumnInt64(0);
  currentCount = st.ColumnInt64(1);
}

int64_t CDBHelper::FindFolderToProcess(const std::string& title, int64_t parentId, int type) {
  CDBStatement st(Handle(), "SELECT FolderID FROM FoldersToProcess WHERE Title=?1 AND ParentID=?2 AND Type=?3 LIMIT 1");
  st.BindText(1, title);
  st.BindInt64(2, parentId);
  st.BindInt(3, type);
  return st.Step() == SQLITE_ROW ? st.ColumnInt64(0) : 0;
}

void CDBHelper::AddFolderToProcess(int64_t folderId, std::string title, int64_t parentId, int type) {
  if (const int64_t found = FindFolderToProcess(title, parentId, type); found > 0) {
    LOG_VXMM(LOG_INFO, "Folder already found: %s, %lld, %d [%lld]", title.c_str(), static_cast<long long>(parentId),
             type, static_cast<long long>(found));
    return;
  }
  CDBStatement st(Handle(), "INSERT OR IGNORE INTO FoldersToProcess VALUES(NULL, ?1, ?2, ?3, ?4)");
  st.BindInt64(1, folderId);
  st.BindText(2, title);
  st.BindInt64(3, parentId);
  st.BindInt(4, type);
  st.Step();
}
