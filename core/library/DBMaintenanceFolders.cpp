// Writing folders back, deleting folders and unlinking files from them.
#include "core/db/DB.h"
#include "core/db/DBStatement.h"
#include "core/library/DBItemFolder.h"
#include "core/library/ItemTypes.h"

namespace {

enum class EField {
  Title, SortTitle, ThumbnailID, Description, Parental, SortAttribute, SortAscending,
  LimitType, LimitValue, FileExtensions, UpdateType, UpdateFrequency, ExtraData, Path
};

// One UPDATE per folder kind; ?1 is the ID, ?2 onwards the fields in order.
struct SFolderUpdate {
  const char* sql;
  EField fields[10];
  int count;
};

constexpr SFolderUpdate kContainerUpdate = {
    "UPDATE Folders SET Title=?2, SortTitle=?3, ThumbnailID=?4, Description=?5, Parental=?6, SortAttribute=?7, "
    "SortAscending=?8 WHERE ID=?1",
    {EField::Title, EField::SortTitle, EField::ThumbnailID, EField::Description, EField::Parental,
     EField::SortAttribute, EField::SortAscending},
    7};
constexpr SFolderUpdate kDynamicUpdate = {
    "UPDATE Folders SET Title=?2, SortTitle=?3, ThumbnailID=?4, Description=?5, Parental=?6, SortAttribute=?7, "
    "SortAscending=?8, LimitType=?9, LimitValue=?10 WHERE ID=?1",
    {EField::Title, EField::SortTitle, EField::ThumbnailID, EField::Description, EField::Parental,
     EField::SortAttribute, EField::SortAscending, EField::LimitType, EField::LimitValue},
    9};
// A disk folder's Path holds its folders on disk ("|" between them): one may be added.
constexpr SFolderUpdate kDiskUpdate = {
    "UPDATE Folders SET Title=?2, SortTitle=?3, ThumbnailID=?4, Description=?5, FileExtensions=?6, UpdateType=?7, "
    "UpdateFrequency=?8, Parental=?9, Path=?10 WHERE ID=?1",
    {EField::Title, EField::SortTitle, EField::ThumbnailID, EField::Description, EField::FileExtensions,
     EField::UpdateType, EField::UpdateFrequency, EField::Parental, EField::Path},
    9};
constexpr SFolderUpdate kPlaylistUpdate = {
    "UPDATE Folders SET Title=?2, SortTitle=?3, ThumbnailID=?4, Description=?5, UpdateType=?6, UpdateFrequency=?7, "
    "Parental=?8, ExtraData=?9, SortAttribute=?10, SortAscending=?11 WHERE ID=?1",
    {EField::Title, EField::SortTitle, EField::ThumbnailID, EField::Description, EField::UpdateType,
     EField::UpdateFrequency, EField::Parental, EField::ExtraData, EField::SortAttribute, EField::SortAscending},
    10};

constexpr int32_t kGroupingSubtype = 7;

const SFolderUpdate* UpdateOf(const CDBItemFolder& folder) {
  switch (folder.Type) {
    case vxm::kTypeContainer: return &kContainerUpdate;
    case vxm::kTypeDynamicFolder: return folder.Subtype == kGroupingSubtype ? &kContainerUpdate : &kDynamicUpdate;
    case vxm::kTypeDiskFolder: return &kDiskUpdate;
    case vxm::kTypePlaylist: return &kPlaylistUpdate;
    default: return nullptr;
  }
}

void BindField(CDBStatement& st, int index, EField field, const CDBItemFolder& f) {
  switch (field) {
    case EField::Title: st.BindText(index, f.Title); break;
    case EField::SortTitle: st.BindText(index, f.SortTitle); break;
    case EField::ThumbnailID: st.BindInt64(index, f.ThumbnailID); break;
    case EField::Description: st.BindText(index, f.Description); break;
    case EField::Parental: st.BindInt(index, f.Parental); break;
    case EField::SortAttribute: st.BindInt(index, f.SortAttribute); break;
    case EField::SortAscending: st.BindBool(index, f.SortAscending); break;
    case EField::LimitType: st.BindInt(index, f.LimitType); break;
    case EField::LimitValue: st.BindInt(index, f.LimitValue); break;
    case EField::FileExtensions: st.BindText(index, f.FileExtensions); break;
    case EField::UpdateType: st.BindInt(index, f.UpdateType); break;
    case EField::UpdateFrequency: st.BindInt(index, f.UpdateFrequency); break;
    case EField::ExtraData: st.BindInt(index, f.ExtraData); break;
    case EField::Path: st.BindText(index, f.Path); break;
  }
}

// Runs `sql` with the folder ID as ?1 (and an integer ?2 when given).
void RunForFolder(sqlite3* db, const char* sql, int64_t folderId, const int32_t* second = nullptr) {
  CDBStatement st;
  if (!st.Prepare(db, sql)) return;
  st.BindInt64(1, folderId);
  if (second) st.BindInt(2, *second);
  st.Step();
}

}  // namespace

void CDB::UpdateFolder(const CDBItemFolder& folder) {
  const SFolderUpdate* update = UpdateOf(folder);
  if (!update) return;
  CDBStatement st;
  if (!st.Prepare(Handle(), update->sql)) return;
  st.BindInt64(1, folder.ID);
  for (int i = 0; i < update->count; ++i) BindField(st, i + 2, update->fields[i], folder);
  st.Step();
}

void CDB::DeleteFolder(int64_t folderId, bool exclusive, bool all) { DeleteFolder(folderId, true, exclusive, all); }

void CDB::DeleteFolder(int64_t folderId, bool remove, bool exclusive, bool all) {
  const int32_t diskFolder = vxm::kTypeDiskFolder;
  if (exclusive) {
    RunForFolder(Handle(),
                 "DELETE FROM Files WHERE ID IN (SELECT FileID FROM FilesToFolders WHERE FilesToFolders.FolderID=?1 "
                 "INTERSECT SELECT A FROM (SELECT FileID AS A, COUNT(FileID) AS B FROM FilesToFolders WHERE FolderID "
                 "IN (SELECT ID FROM Folders WHERE Folders.Type=?2) GROUP BY FileID) WHERE B=1)",
                 folderId, &diskFolder);
  }
  if (all) {
    RunForFolder(Handle(),
                 "DELETE FROM Files WHERE ID IN (SELECT FileID FROM FilesToFolders WHERE FilesToFolders.FolderID=?1)",
                 folderId);
  }
  if (remove) RunForFolder(Handle(), "DELETE FROM Folders WHERE ID=?1", folderId);
}

void CDB::RemoveFileFromFolder(int64_t fileId, int64_t folderId) {
  CDBStatement st;
  if (!st.Prepare(Handle(), "DELETE FROM FilesToFolders WHERE FileID=?1 AND FolderID=?2")) return;
  st.BindInt64(1, fileId);
  st.BindInt64(2, folderId);
  st.Step();
}

void CDB::SetFolderExtraData(int64_t folderId, int32_t extraData) {
  RunForFolder(Handle(), "UPDATE Folders SET ExtraData=?2 WHERE ID=?1", folderId, &extraData);
}

void CDB::SetFolderUpdateLast(int64_t folderId, double date) {
  CDBStatement st;
  if (!st.Prepare(Handle(), "UPDATE Folders SET UpdateLast=?2 WHERE ID=?1")) return;
  st.BindInt64(1, folderId);
  st.BindDouble(2, date);
  st.Step();
}
