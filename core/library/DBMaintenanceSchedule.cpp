// Choosing the library folders and playlists due for a rescan.
#include "common/TimeUtils.h"
#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBStatement.h"
#include "core/library/DBItemFolder.h"
#include "core/library/ItemTypes.h"
#include "core/library/RescanSchedule.h"

namespace {

constexpr int32_t kUserFolderSubtype = 4;

bool IsSelected(const CDBItemFolder& folder, bool live, bool force, double now) {
  if (live) return folder.UpdateType == CRescanSchedule::kLive && folder.Type != vxm::kTypePlaylist;
  if (!CRescanSchedule::IsScheduled(folder.UpdateType)) return false;
  return force || CRescanSchedule::IsDue(folder.UpdateType, folder.UpdateFrequency, folder.UpdateLast, now);
}

}  // namespace

void CDB::GetFoldersToUpdate(std::vector<std::unique_ptr<CDBItemFolder>>& folders, bool live, bool force) {
  GetFoldersToUpdate(folders, live, force, vxm::OleNow());
}

void CDB::GetFoldersToUpdate(std::vector<std::unique_ptr<CDBItemFolder>>& folders, bool live, bool force,
                             double now) {
  CDBStatement st;
  if (!st.Prepare(Handle(), "SELECT * FROM Folders WHERE (Type=?1 AND SUBTYPE=?2) OR (Type=?4) AND UpdateType<>?3"))
    return;
  st.BindInt(1, vxm::kTypeDiskFolder);
  st.BindInt(2, kUserFolderSubtype);
  st.BindInt(3, CRescanSchedule::kNever);
  st.BindInt(4, vxm::kTypePlaylist);
  while (st.Step() == SQLITE_ROW) {
    auto folder = std::make_unique<CDBItemFolder>();
    CDBFuncs::ReadRowFolder(st, *folder);
    if (IsSelected(*folder, live, force, now)) folders.push_back(std::move(folder));
  }
}
