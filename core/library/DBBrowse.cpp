// Paged listings of a folder's child folders and files.
#include <algorithm>

#include "common/StringUtils.h"
#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBStatement.h"
#include "core/library/DBCriteriaQuery.h"
#include "core/library/DBFileBatch.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBItemFolder.h"
#include "core/library/FolderOrderCache.h"
#include "core/library/ItemTypes.h"
#include "core/library/ParentalLevel.h"
#include "kit/LogManager.h"

namespace {

// Pages that end up to here are read by SQLite when no order is kept.
constexpr int64_t kSQLitePagesUpTo = 1000;

// LIMIT value of a page: a count of 0 means every row.
int64_t PageLimit(uint32_t count) { return count == 0 ? -1 : static_cast<int64_t>(count); }

void LogFolderNotFound(int64_t id) {
  LOG_VXMM(LOG_SEVERE, "Folder not found: %lld", static_cast<long long>(id));
}

// The join and grouping texts that a file order needs; the last join wins the grouping.
void FileJoins(const CDBCriteriaQuery& order, std::string& join, std::string& group) {
  if (order.JoinFileStreams) {
    join += " LEFT JOIN FileStreams ON FileStreams.FileID=Files.ID ";
    group = " GROUP BY FileStreams.FileID ";
  }
  if (order.JoinMetadata) {
    join += " LEFT JOIN MetadataToFiles ON MetadataToFiles.FileID=Files.ID LEFT JOIN Metadata ON "
            "MetadataToFiles.DataID=Metadata.ID ";
    group = " GROUP BY MetadataToFiles.FileID ";
  }
  if (order.JoinFilesToFolders) {
    join += " LEFT JOIN FilesToFolders ON FilesToFolders.FileID=Files.ID AND FilesToFolders.FolderID=?1 ";
    group = " GROUP BY FilesToFolders.FileID ";
  }
}

// What CDBFuncs::GetOrderBy reads of the folder `id` (0 is the root), as
// CDB::GetItemFolder reads it; kept like the folder's order until the
// library changes. False when there is no such folder.
bool ReadSortSettings(CDB& db, int64_t id, CDBItemFolder& folder) {
  static constexpr const char* kSql =
      "SELECT Type FROM Folders WHERE ID=?1 UNION ALL SELECT SortAttribute FROM Folders WHERE ID=?1 UNION ALL "
      "SELECT SortAscending FROM Folders WHERE ID=?1 UNION ALL SELECT LimitType FROM Folders WHERE ID=?1 UNION ALL "
      "SELECT LimitValue FROM Folders WHERE ID=?1";
  const int64_t row = id == 0 ? 1 : id;
  const auto values = CFolderOrderCache::Column(db, kSql, {row});
  if (!values || values->size() != 5) return false;
  folder.ID = row;
  folder.Type = static_cast<int32_t>((*values)[0]);
  folder.SortAttribute = static_cast<int32_t>((*values)[1]);
  folder.SortAscending = (*values)[2] != 0;
  folder.LimitType = static_cast<int32_t>((*values)[3]);
  folder.LimitValue = static_cast<int32_t>((*values)[4]);
  return true;
}

// One page of the files of an ordinary folder, appended to `files`; the list's size.
template <class List>
uint32_t FolderFiles(CDB& db, int64_t folderId, List& files, uint32_t offset, uint32_t count, const CDBDevice* device,
                     bool skipSamePaths) {
  const int level = vxm::ParentalLevel(device);
  CDBCriteriaQuery order;
  {
    CDBItemFolder folder;
    if (!ReadSortSettings(db, folderId, folder)) {
      LogFolderNotFound(folderId);
      return 0;
    }
    CDBFuncs::GetOrderBy(false, order, folder);
  }
  std::string join, group;
  FileJoins(order, join, group);
  // Driven from the folder's links; "(Parental>?4) IS NOT 1" keeps the files
  // that "NOT IN (SELECT ID FROM Files WHERE Parental>?4)" keeps (NULL
  // included) without reading every file of the library.
  const char* shape =
      level > 0 ? "SELECT Files.ID FROM FilesToFolders AS Link CROSS JOIN Files ON Files.ID=Link.FileID %s WHERE "
                  "Link.FolderID=?1 AND (Files.Parental>?4) IS NOT 1 %s %s %s LIMIT ?3 OFFSET ?2"
                : "SELECT Files.ID FROM FilesToFolders AS Link CROSS JOIN Files ON Files.ID=Link.FileID %s WHERE "
                  "Link.FolderID=?1 %s %s %s LIMIT ?3 OFFSET ?2";
  // Equal sort keys come in file order, as they do when Files is read by ID;
  // the link order would change with every shuffle of the folder.
  const std::string orderBy = order.Text + ", Files.ID";
  const std::string sql = vxm::Format(shape, join.c_str(), order.Condition.c_str(), group.c_str(), orderBy.c_str());
  // The page's IDs in order first (every ID of the folder, kept for the
  // next pages); whole rows only for the page.
  const auto ordered = CFolderOrderCache::Ordered(db, sql, folderId, level);
  if (!ordered) return static_cast<uint32_t>(files.size());
  CDBFileBatch batch(db, true);
  if (batch.AddByID(CFolderOrderCache::Slice(*ordered, offset, PageLimit(count))))
    batch.Complete(files, skipSamePaths);
  return static_cast<uint32_t>(files.size());
}

// One page of the files a flat dynamic folder's statement finds, within its limit.
template <class List>
uint32_t DynamicFiles(CDB& db, const CDBItemFolder& folder, List& files, uint32_t offset, uint32_t count,
                      const CDBDevice* device) {
  const int level = vxm::ParentalLevel(device);
  std::string sql = folder.SelectSQL[static_cast<size_t>(level)];
  // The folder holds the first LimitValue rows of its statement (as its COUNT
  // text counts them); a page never reaches past them.
  int64_t pageSize = PageLimit(count);
  const bool limited = folder.LimitType != 0 && folder.LimitValue > 0;
  if (limited) {
    const int64_t left = static_cast<int64_t>(folder.LimitValue) - offset;
    if (left <= 0) return static_cast<uint32_t>(files.size());
    pageSize = pageSize < 0 ? left : std::min(pageSize, left);
  }
  sql += " LIMIT ?1 OFFSET ?2";
  // Every ID the folder holds in the statement's own order, kept for the next
  // pages until the library changes; whole rows only for the page.
  const bool shallow = pageSize >= 0 && offset + pageSize <= kSQLitePagesUpTo;
  const int64_t held = limited ? folder.LimitValue : -1;
  if (const auto ordered = CFolderOrderCache::Listing(db, sql, {held, 0}, shallow)) {
    CDBFileBatch batch(db, true);
    if (batch.AddByID(CFolderOrderCache::Slice(*ordered, offset, pageSize))) batch.Complete(files, false);
    return static_cast<uint32_t>(files.size());
  }
  CDBStatement st;
  if (!st.Prepare(db.Handle(), sql.c_str())) return static_cast<uint32_t>(files.size());
  st.BindInt64(1, pageSize);
  st.BindInt64(2, offset);
  CDBFileBatch batch(db);
  while (st.Step() == SQLITE_ROW) batch.Add(st);
  st.Finalize();
  batch.Complete(files, false);
  return static_cast<uint32_t>(files.size());
}

// One page of a folder's children and their total (see CDB::GetItemsChildren).
template <class List>
void Children(CDB& db, int64_t id, CDB::FolderList& folders, List& files, uint32_t& total, uint32_t offset,
              uint32_t count, const CDBDevice* device) {
  total = 0;
  const int level = vxm::ParentalLevel(device);
  const int64_t folderId = id == 0 ? 1 : id;
  int64_t folderCount = 0, fileCount = 0;
  {
    const char* sql =
        level > 0 ? "SELECT COUNT(ID) FROM Folders WHERE ParentID=?1 AND Parental<=?2 UNION ALL SELECT COUNT(*) FROM "
                    "FilesToFolders LEFT JOIN Files ON Files.ID=FilesToFolders.FileID WHERE FolderID=?1 AND "
                    "(Files.Parental>?2) IS NOT 1"
                  : "SELECT COUNT(ID) FROM Folders WHERE ParentID=?1 UNION ALL SELECT COUNT(ROWID) FROM FilesToFolders "
                    "WHERE FolderID=?1";
    std::vector<int64_t> args{folderId};
    if (level > 0) args.push_back(level);
    const auto counts = CFolderOrderCache::Column(db, sql, std::move(args));
    if (counts && !counts->empty()) {
      folderCount = (*counts)[0];
      if (counts->size() > 1) fileCount = (*counts)[1];
    }
  }
  total = static_cast<uint32_t>(folderCount + fileCount);
  if (total > 0) {
    if (folderCount > 0) db.GetItemsFolders(folderId, folders, offset, count, device, false);
    const size_t listed = folders.size() + files.size();
    if (count == 0 || listed < count) {
      int64_t fileOffset = offset;
      uint32_t fileCountWanted = count;
      if (listed > 0) {
        fileOffset = 0;
        if (count > 0) fileCountWanted = count - static_cast<uint32_t>(listed);
      } else if (offset > 0) {
        fileOffset = std::max<int64_t>(0, offset - folderCount);
      }
      FolderFiles(db, folderId, files, static_cast<uint32_t>(fileOffset), fileCountWanted, device, false);
    }
    return;
  }
  if (!db.IsFlatDynamicFolder(folderId)) return;
  std::unique_ptr<CDBItemFolder> folder;
  if (!db.GetItemFolder(folderId, folder, true, device)) return;
  total = static_cast<uint32_t>(folder->ChildFileCount);
  DynamicFiles(db, *folder, files, offset, count, device);
}

}  // namespace

uint32_t CDB::GetItemsFolders(int64_t parentId, FolderList& folders, uint32_t offset, uint32_t count,
                              const CDBDevice* device, bool skipSamePaths) {
  const int level = vxm::ParentalLevel(device);
  CDBCriteriaQuery order;
  {
    CDBItemFolder parent;
    if (!ReadSortSettings(*this, parentId, parent)) {
      LogFolderNotFound(parentId);
      return 0;
    }
    CDBFuncs::GetOrderBy(true, order, parent);
  }
  const std::string sql =
      level > 0 ? vxm::Format("SELECT * FROM Folders WHERE ParentID=?1 AND Parental<=?4 %s LIMIT ?3 OFFSET ?2",
                              order.Text.c_str())
                : vxm::Format("SELECT * FROM Folders WHERE ParentID=?1 %s LIMIT ?3 OFFSET ?2", order.Text.c_str());
  CDBStatement st;
  if (!st.Prepare(Statements(), Handle(), sql.c_str())) return static_cast<uint32_t>(folders.size());
  st.BindInt64(1, parentId);
  st.BindInt64(2, offset);
  st.BindInt64(3, PageLimit(count));
  if (level > 0) st.BindInt(4, level);
  while (st.Step() == SQLITE_ROW) {
    auto folder = std::make_unique<CDBItemFolder>();
    CDBFuncs::ReadRowFolder(st, *folder);
    if (folder->Type == vxm::kTypeDynamicFolder) GetFolderCriteria(folder->Criteria, *folder);
    GetItemChildrenCount(*folder, device);
    if (skipSamePaths && CDBFileBatch::IsPathListed(folders, folder->Path)) continue;
    folders.push_back(std::move(folder));
  }
  return static_cast<uint32_t>(folders.size());
}

uint32_t CDB::GetItemsFiles(int64_t folderId, FileList& files, uint32_t offset, uint32_t count,
                            const CDBDevice* device, bool skipSamePaths) {
  return FolderFiles(*this, folderId, files, offset, count, device, skipSamePaths);
}

uint32_t CDB::GetItemsFiles(const CDBItemFolder& folder, FileList& files, uint32_t offset, uint32_t count,
                            const CDBDevice* device) {
  return DynamicFiles(*this, folder, files, offset, count, device);
}

void CDB::GetItemsChildren(int64_t id, FolderList& folders, FileList& files, uint32_t& total, uint32_t offset,
                           uint32_t count, const CDBDevice* device) {
  Children(*this, id, folders, files, total, offset, count, device);
}

void CDB::GetItemsChildren(int64_t id, FolderList& folders, SharedFileList& files, uint32_t& total, uint32_t offset,
                           uint32_t count, const CDBDevice* device) {
  Children(*this, id, folders, files, total, offset, count, device);
}
