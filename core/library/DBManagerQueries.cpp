// The manager's forms of the item queries (whole lists, no parental limit),
// the folder tree's first fill, small ID lists, and adding a folder from the
// manager's scanning threads.
#include <unordered_map>

#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBStatement.h"
#include "core/library/DBFileBatch.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBItemFolder.h"
#include "core/library/ItemTypes.h"
#include "core/scan/ThreadProcessFiles.h"
#include "kit/LogManager.h"

namespace {

constexpr int32_t kFlatSubtype = 6;
constexpr int32_t kOnlineSubtype = 18;

void AppendIds(CDBStatement& st, std::vector<int64_t>& ids) {
  while (st.Step() == SQLITE_ROW) ids.push_back(st.ColumnInt64(0));
}

// Linked files per folder, from one pass over the links.
std::unordered_map<int64_t, int32_t> FileCounts(sqlite3* db) {
  std::unordered_map<int64_t, int32_t> counts;
  CDBStatement st(db, "SELECT FolderID, COUNT(ROWID) FROM FilesToFolders GROUP BY FolderID");
  while (st.Step() == SQLITE_ROW) counts[st.ColumnInt64(0)] = st.ColumnInt(1);
  return counts;
}

// The media-type condition: " WHERE Type=11 OR Type=10 AND Subtype<>18 OR Type=12" for all three.
std::string MediaTypeCondition(bool video, bool music, bool photo) {
  std::string condition;
  auto add = [&condition](const std::string& term) { condition += (condition.empty() ? " WHERE " : " OR ") + term; };
  if (video) add("Type=" + std::to_string(vxm::kTypeVideo));
  if (music) add("Type=" + std::to_string(vxm::kTypeMusic) + " AND Subtype<>" + std::to_string(kOnlineSubtype));
  if (photo) add("Type=" + std::to_string(vxm::kTypePhoto));
  return condition;
}

}  // namespace

bool CDB::GetRootFolder(std::unique_ptr<CDBItemFolder>& root) {
  CDBStatement st(Handle(), "SELECT * FROM Folders WHERE ParentID=-1");
  if (!st.IsPrepared()) return false;
  if (st.Step() != SQLITE_ROW) return true;
  auto folder = std::make_unique<CDBItemFolder>();
  if (!CDBFuncs::ReadRowFolder(st, *folder)) return true;
  st.Finalize();
  GetItemChildrenCount(*folder, nullptr);
  root = std::move(folder);
  return true;
}

// One statement for every folder, grouped in memory; child counts from the
// rows read and one pass over the links (a flat dynamic folder counts with its
// own statement).
size_t CDB::GetFolderTree(FolderTree& tree, int& counter) {
  {
    CDBStatement st(Handle(), "SELECT * FROM Folders WHERE ParentID > 0 ORDER BY ParentID ASC, FolderOrder");
    while (st.Step() == SQLITE_ROW) {
      auto folder = std::make_unique<CDBItemFolder>();
      if (!CDBFuncs::ReadRowFolder(st, *folder)) continue;
      ++counter;
      tree[folder->ParentID].push_back(std::move(folder));
    }
  }
  const auto fileCounts = FileCounts(Handle());
  for (auto& [parent, folders] : tree) {
    for (auto& folder : folders) {
      if (folder->Type == vxm::kTypeDynamicFolder) GetFolderCriteria(folder->Criteria, *folder);
      if (folder->Type == vxm::kTypeDynamicFolder && folder->Subtype == kFlatSubtype) {
        GetItemChildrenCount(*folder, nullptr);
        continue;
      }
      const auto children = tree.find(folder->ID);
      folder->ChildFolderCount = children == tree.end() ? 0 : static_cast<int32_t>(children->second.size());
      const auto files = fileCounts.find(folder->ID);
      folder->ChildFileCount = files == fileCounts.end() ? 0 : files->second;
    }
  }
  return tree.size();
}

void CDB::GetItemsChildren(int64_t id, FolderList& folders, FileList& files, uint32_t& count) {
  GetItemsChildren(id, folders, files, count, 0, 0, nullptr);
}

uint32_t CDB::GetItemsFolders(int64_t parentId, FolderList& folders, bool skipSamePaths) {
  return GetItemsFolders(parentId, folders, 0, 0, nullptr, skipSamePaths);
}

uint32_t CDB::GetItemsFiles(int64_t folderId, FileList& files, uint32_t offset, uint32_t limit, bool skipSamePaths) {
  return GetItemsFiles(folderId, files, offset, limit, nullptr, skipSamePaths);
}

uint32_t CDB::GetItemsFiles(const CDBItemFolder& folder, FileList& files) {
  return GetItemsFiles(folder, files, 0, 0, nullptr);
}

void CDB::GetItemsFiles(FileList& files, bool video, bool music, bool photo) {
  const std::string sql = "SELECT * FROM Files" + MediaTypeCondition(video, music, photo);
  CDBStatement st(Handle(), sql.c_str());
  CDBFileBatch batch(*this);
  while (st.Step() == SQLITE_ROW) batch.Add(st);
  st.Finalize();
  batch.Complete(files, false);
}

int64_t CDB::AddFolder(CDBItemFolder& folder, CThreadProcessFiles* files, bool quiet) {
  const int64_t before = folder.ID;
  folder.ID = 0;
  const int64_t id = AddFolder(folder);
  const bool inserted = id > 0 && folder.ID == id;
  if (!inserted) folder.ID = before;
  if (!inserted || quiet) return id;
  LOG_VXMM(LOG_INFO, "Folder added: %s", folder.Path.c_str());
  if (files) files->AddFolder(id, folder.Path, 1);
  return id;
}

void CDB::GetFolderFileIDs(int64_t folderId, std::vector<int64_t>& ids) {
  CDBStatement st(Handle(), "SELECT FileID FROM FilesToFolders WHERE FilesToFolders.FolderID=?1");
  st.BindInt64(1, folderId);
  AppendIds(st, ids);
}

size_t CDB::GetChildFolderIDs(int64_t folderId, std::vector<int64_t>& ids) {
  CDBStatement st(Handle(), "SELECT ID FROM Folders WHERE ParentID=?1");
  st.BindInt64(1, folderId);
  AppendIds(st, ids);
  return ids.size();
}

void CDB::GetFolderChildren(int64_t folderId, std::vector<int64_t>& folderIds, std::set<int64_t>& fileIds) {
  GetChildFolderIDs(folderId, folderIds);
  std::vector<int64_t> files;
  GetFolderFileIDs(folderId, files);
  for (const int64_t id : files)
    if (id > 0) fileIds.insert(id);
}

void CDB::GetDefaultFolderIDs(std::vector<int64_t>& ids, int32_t kind) {
  CDBStatement st(Handle(), "SELECT ID FROM Folders WHERE CAST(Path AS INTEGER)=?1");
  st.BindInt(1, kind);
  AppendIds(st, ids);
}

size_t CDB::GetAllFileIDs(std::vector<int64_t>& ids) {
  CDBStatement st(Handle(), "SELECT ID FROM Files");
  AppendIds(st, ids);
  return ids.size();
}
