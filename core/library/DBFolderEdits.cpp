// The manager's edits of folders, file paths and dynamic-folder rules.
#include "core/db/DB.h"
#include "core/db/DBQuery.h"
#include "core/db/DBStatement.h"
#include "kit/LogManager.h"

namespace {

constexpr int kDynamicFolder = 31;

}  // namespace

bool CDB::SetFolderTitle(int64_t folderId, const std::string& title) {
  return CDBQuery::Store(Handle(), "UPDATE Folders SET Title=?2, SortTitle=?2 WHERE ID=?1", {folderId, title});
}

bool CDB::SetFolderParent(int64_t folderId, int64_t parentId) {
  return CDBQuery::Store(Handle(), "UPDATE Folders SET ParentID=?2 WHERE ID=?1", {folderId, parentId});
}

bool CDB::DeleteFolderCriteria(int64_t folderId) {
  return CDBQuery::Store(Handle(), "DELETE FROM Criteria WHERE FolderID=?1", {folderId}, false);
}

bool CDB::RemoveFileFromFolders(int64_t fileId, int kind) {
  switch (kind) {
    case 0:
      return CDBQuery::Store(Handle(),
                             "DELETE FROM FilesToFolders WHERE FileID=?1 AND FolderID IN (SELECT ID FROM Folders "
                             "WHERE Folders.Type=?2)",
                             {fileId, kDynamicFolder}, false);
    case 8:
      return CDBQuery::Store(Handle(),
                             "DELETE FROM FilesToFolders WHERE FileID=?1 AND FolderID IN (SELECT ID FROM Folders "
                             "WHERE Parental<>0)",
                             {fileId}, false);
    default:
      return false;
  }
}

bool CDB::SetFilePath(int64_t fileId, const std::string& path) {
  if (path.empty()) {
    LOG_VXMM(LOG_WARNING, "No empty path stored for file: %lld", static_cast<long long>(fileId));
    return false;
  }
  return CDBQuery::Store(Handle(), "UPDATE Files SET Path=?2 WHERE ID=?1", {fileId, path});
}

bool CDB::GetFilePathAndTitle(int64_t fileId, std::string& path, std::string& title) {
  CDBStatement st(Handle(), "SELECT Path, Title FROM Files WHERE ID=?1");
  st.BindInt64(1, fileId);
  if (st.Step() != SQLITE_ROW) return false;
  path = st.ColumnText(0);
  title = st.ColumnText(1);
  return true;
}
