// Adding a folder: found by its title under its parent, or inserted with the
// picture found in it. Titles compare without regard to ASCII case.
#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "core/db/DB.h"
#include "core/db/DBStatement.h"
#include "core/library/DBItemFolder.h"
#include "kit/LogManager.h"

namespace {

constexpr int kFolderRetries = 2000;

void BindFolderRow(CDBStatement& st, const CDBItemFolder& folder) {
  st.BindInt(1, folder.Type);
  st.BindInt(2, folder.Subtype);
  st.BindInt64(3, folder.ParentID);
  st.BindInt(4, folder.FolderOrder);
  st.BindInt(5, folder.SortAttribute);
  st.BindBool(6, folder.SortAscending);
  st.BindInt(7, folder.LimitType);
  st.BindInt(8, folder.LimitValue);
  st.BindText(9, folder.Path);
  st.BindText(10, folder.Title);
  st.BindText(11, folder.SortTitle);
  st.BindText(12, folder.Description);
  st.BindInt64(13, folder.ThumbnailID);
  st.BindText(14, folder.FileExtensions);
  st.BindInt(15, folder.UpdateType);
  st.BindInt(16, folder.UpdateFrequency);
  st.BindDouble(17, folder.UpdateLast);
  st.BindInt(18, folder.Parental);
  st.BindInt(19, folder.ExtraData);
  st.BindBool(20, folder.ProcessSubfolders);
}

}  // namespace

int64_t CDB::AddFolder(CDBItemFolder& folder) {
  if (const int64_t existing = GetFolderID(folder.Title, folder.ParentID); existing > 0) return existing;
  if (folder.ThumbnailID <= 0) folder.ThumbnailID = AddFolderThumbnail(folder.Path);
  CDBStatement st;
  if (!st.Prepare(Handle(),
                  "INSERT INTO Folders VALUES(NULL, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, "
                  "?16, ?17, ?18, ?19, ?20)"))
    return 0;
  BindFolderRow(st, folder);
  const int rc = st.Step();
  st.Finalize();
  if (rc == SQLITE_DONE) return folder.ID = sqlite3_last_insert_rowid(Handle());
  if (rc != SQLITE_CONSTRAINT) return 0;
  // Another connection inserted the same folder meanwhile: read its row.
  int64_t id = GetFolderID(folder.Title, folder.ParentID);
  for (int attempt = 1; id == 0 && attempt <= kFolderRetries; ++attempt) {
    LOG_VXMM(LOG_WARNING, "Trying to retrieve folder: %s, %lld, try: %d", folder.Title.c_str(),
             static_cast<long long>(folder.ParentID), attempt);
    id = GetFolderID(folder.Title, folder.ParentID);
    if (id == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (id == 0)
    LOG_VXMM(LOG_SEVERE, "Failed to retrieve folder: %s, %lld", folder.Title.c_str(),
             static_cast<long long>(folder.ParentID));
  return id;
}

int64_t CDB::GetFolderID(const std::string& title, int64_t parentId) {
  CDBStatement st;
  if (!st.Prepare(Statements(), Handle(), "SELECT ID FROM Folders WHERE ParentID=?1 AND lower(Title)=lower(?2)"))
    return 0;
  st.BindInt64(1, parentId);
  st.BindText(2, title);
  return st.Step() == SQLITE_ROW ? st.ColumnInt64(0) : 0;
}
