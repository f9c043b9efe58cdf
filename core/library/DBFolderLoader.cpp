// Loading folders with their rules and child counts.
#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBStatement.h"
#include "core/library/DBItemFolder.h"
#include "core/library/FolderOrderCache.h"
#include "core/library/ItemTypes.h"
#include "core/library/ParentalLevel.h"
#include "kit/LogManager.h"

namespace {

constexpr int32_t kFlatSubtype = 6;

// The first column of the statement's first row, when there is one.
void ReadCount(CDBStatement& st, int32_t& count) {
  if (st.Step() == SQLITE_ROW) count = st.ColumnInt(0);
}

}  // namespace

bool CDB::GetFolderRow(int64_t id, std::unique_ptr<CDBItemFolder>& folder) {
  CDBStatement st;
  if (!st.Prepare(Statements(), Handle(), "SELECT * FROM Folders WHERE ID=?1")) return false;
  st.BindInt64(1, id == 0 ? 1 : id);
  if (st.Step() != SQLITE_ROW) return false;
  folder = std::make_unique<CDBItemFolder>();
  CDBFuncs::ReadRowFolder(st, *folder);
  return true;
}

bool CDB::GetItemFolder(int64_t id, std::unique_ptr<CDBItemFolder>& folder, bool withCounts,
                        const CDBDevice* device) {
  if (!GetFolderRow(id, folder)) return false;
  // Rules first: a flat dynamic folder counts with its COUNT texts.
  if (folder->Type == vxm::kTypeDynamicFolder) GetFolderCriteria(folder->Criteria, *folder);
  if (withCounts) GetItemChildrenCount(*folder, device);
  return true;
}

void CDB::GetItemChildrenCount(CDBItemFolder& folder, const CDBDevice* device) {
  const int level = vxm::ParentalLevel(device);
  CDBStatement st;
  if (folder.Type == vxm::kTypeDynamicFolder && folder.Subtype == kFlatSubtype) {
    const std::string& sql = folder.CountSQL[static_cast<size_t>(level)];
    // Kept until the library changes, as the folder's order is.
    if (const auto counted = CFolderOrderCache::Column(*this, sql, {})) {
      if (!counted->empty()) folder.ChildFileCount = static_cast<int32_t>(counted->front());
      return;
    }
    if (!st.Prepare(Handle(), sql.c_str())) {
      LOG_VXMM(LOG_SEVERE, "Failed to retrieve count for SQL: %s", sql.c_str());
      return;
    }
    ReadCount(st, folder.ChildFileCount);
    return;
  }
  if (st.Prepare(Statements(), Handle(), "SELECT COUNT(ID) FROM Folders WHERE ParentID=?1")) {
    st.BindInt64(1, folder.ID);
    ReadCount(st, folder.ChildFolderCount);
  }
  if (st.Prepare(Statements(), Handle(), "SELECT COUNT(ROWID) FROM FilesToFolders WHERE FolderID=?1")) {
    st.BindInt64(1, folder.ID);
    ReadCount(st, folder.ChildFileCount);
  }
}

void CDB::GetDynamicFolders(FolderList& folders) {
  CDBStatement st;
  if (!st.Prepare(Handle(), "SELECT * FROM Folders WHERE Type=?1")) return;
  st.BindInt(1, vxm::kTypeDynamicFolder);
  while (st.Step() == SQLITE_ROW) {
    auto folder = std::make_unique<CDBItemFolder>();
    CDBFuncs::ReadRowFolder(st, *folder);
    GetFolderCriteria(folder->Criteria, *folder);
    GetItemChildrenCount(*folder, nullptr);
    folders.push_back(std::move(folder));
  }
}

int64_t CDB::GetFolderIDBySubtype(int32_t subtype) {
  CDBStatement st;
  if (!st.Prepare(Handle(), "SELECT ID FROM Folders WHERE Subtype=?1")) return 0;
  st.BindInt(1, subtype);
  return st.Step() == SQLITE_ROW ? st.ColumnInt64(0) : 0;
}

bool CDB::IsFlatDynamicFolder(int64_t id) {
  CDBStatement st;
  if (!st.Prepare(Statements(), Handle(), "SELECT ID FROM Folders WHERE ID=?1 AND Type=?2 AND Subtype=?3")) return false;
  st.BindInt64(1, id);
  st.BindInt(2, vxm::kTypeDynamicFolder);
  st.BindInt(3, kFlatSubtype);
  return st.Step() == SQLITE_ROW;
}
