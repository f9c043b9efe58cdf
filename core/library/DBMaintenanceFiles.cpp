// Writing a file's fields back and small lookups on Files.
#include "common/TimeUtils.h"
#include "core/db/DB.h"
#include "core/db/DBStatement.h"
#include "core/library/DBItemFile.h"

void CDB::UpdateFile(const CDBItemFile& file) {
  CDBStatement st;
  if (!st.Prepare(Statements(), Handle(),
                  "UPDATE Files SET Rating=?2, TrackOrder=?3, Year=?4, Month=?5, Parental=?6, DateCreated=?7, "
                  "Description=?8, Title=?9, SortTitle=?10, PlayCount=?11, DateLastPlayed=?12, Duration=?13, "
                  "DateModified=?14 WHERE ID=?1"))
    return;
  st.BindInt64(1, file.ID);
  st.BindInt(2, file.Rating);
  st.BindInt(3, file.TrackOrder);
  st.BindInt(4, file.Year);
  st.BindInt(5, file.Month);
  st.BindInt(6, file.Parental);
  st.BindDouble(7, file.DateCreated.Value);
  st.BindText(8, file.Description);
  st.BindText(9, file.Title);
  st.BindText(10, file.SortTitle);
  st.BindInt(11, file.PlayCount);
  st.BindDouble(12, file.DateLastPlayed.Value);
  st.BindInt64(13, file.Duration);
  st.BindDouble(14, file.DateModified.Value);
  st.Step();
}

void CDB::IncrementPlayCount(int64_t fileId) {
  CDBStatement st;
  if (!st.Prepare(Handle(), "UPDATE Files SET PlayCount=PlayCount+1, DateLastPlayed=?2 WHERE ID=?1")) return;
  st.BindInt64(1, fileId);
  st.BindDouble(2, vxm::OleNow());
  st.Step();
}

int64_t CDB::GetFileThumbnailID(int64_t fileId) {
  CDBStatement st;
  if (!st.Prepare(Handle(), "SELECT ThumbnailID FROM Files WHERE ID=?1")) return 0;
  st.BindInt64(1, fileId);
  return st.Step() == SQLITE_ROW ? st.ColumnInt64(0) : 0;
}

bool CDB::GetFileDates(int64_t fileId, double& created, double& modified) {
  CDBStatement st;
  if (!st.Prepare(Statements(), Handle(), "SELECT DateCreated, DateModified FROM Files WHERE ID=?1")) return false;
  st.BindInt64(1, fileId);
  if (st.Step() != SQLITE_ROW) return false;
  created = st.ColumnDouble(0);
  modified = st.ColumnDouble(1);
  return true;
}

int32_t CDB::GetFileThumbnailOrigin(int64_t fileId) {
  CDBStatement st;
  if (!st.Prepare(Handle(),
                  "SELECT Origin FROM Thumbnails LEFT JOIN Files ON Files.ID=?1 WHERE Thumbnails.ID=Files.ThumbnailID"))
    return 0;
  st.BindInt64(1, fileId);
  return st.Step() == SQLITE_ROW ? st.ColumnInt(0) : 0;
}

void CDB::GetFileTypeAndDuration(int64_t fileId, int32_t& type, int32_t& subtype, int64_t& duration) {
  CDBStatement st;
  if (!st.Prepare(Handle(), "SELECT Type, Subtype, Duration FROM Files WHERE ID=?1")) return;
  st.BindInt64(1, fileId);
  if (st.Step() != SQLITE_ROW) return;
  type = st.ColumnInt(0);
  subtype = st.ColumnInt(1);
  duration = st.ColumnInt64(2);
}

void CDB::GetFileFolders(int64_t fileId, std::vector<int64_t>& folders) {
  CDBStatement st;
  if (!st.Prepare(Handle(), "SELECT FolderID FROM FilesToFolders WHERE FileID=?1")) return;
  st.BindInt64(1, fileId);
  while (st.Step() == SQLITE_ROW) folders.push_back(st.ColumnInt64(0));
}
