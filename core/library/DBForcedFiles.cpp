// Forced conversion choices: one row per file and client device (the first
// row of a pair counts; nothing makes the pair unique).
#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBStatement.h"
#include "core/library/DBForcedFile.h"

namespace {

// Look-ups run while answering Browse: their statements are kept by the connection.
bool PrepareByFileAndDevice(CDB& db, CDBStatement& st, int64_t fileId, int64_t deviceId) {
  if (!st.Prepare(db.Statements(), db.Handle(), "SELECT * FROM ForcedFile WHERE FileID=?1 AND DeviceID=?2"))
    return false;
  st.BindInt64(1, fileId);
  st.BindInt64(2, deviceId);
  return true;
}

}  // namespace

bool CDB::HasForcedFile(int64_t fileId, int64_t deviceId) {
  CDBStatement st;
  return PrepareByFileAndDevice(*this, st, fileId, deviceId) && st.Step() == SQLITE_ROW;
}

bool CDB::HasDeviceForcedFiles(int64_t deviceId) {
  CDBStatement st;
  if (!st.Prepare(Statements(), Handle(), "SELECT 1 FROM ForcedFile WHERE DeviceID=?1 LIMIT 1")) return true;
  st.BindInt64(1, deviceId);
  return st.Step() == SQLITE_ROW;
}

void CDB::GetForcedFile(CDBForcedFile& forced) {
  CDBStatement st;
  if (PrepareByFileAndDevice(*this, st, forced.FileID, forced.DeviceID) && st.Step() == SQLITE_ROW)
    CDBFuncs::ReadRowForcedFile(st, forced);
}

void CDB::AddForcedFile(CDBForcedFile forced) {
  CDBStatement st;
  if (!st.Prepare(Handle(),
                  "INSERT INTO ForcedFile VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)"))
    return;
  st.BindInt64(1, forced.FileID);
  st.BindInt64(2, forced.DeviceID);
  st.BindText(3, forced.ContainerID);
  st.BindText(4, forced.VideoCodecID);
  st.BindInt64(5, forced.VideoIndex);
  st.BindText(6, forced.AudioCodecID);
  st.BindInt64(7, forced.AudioIndex);
  st.BindText(8, forced.SubtitleCodecID);
  st.BindInt64(9, forced.SubtitleIndex);
  st.BindInt(10, forced.AspectRatio);
  st.BindBool(11, forced.Upscale);
  st.BindBool(12, forced.IsRemuxing);
  st.BindBool(13, forced.AudioSync);
  st.BindInt(14, forced.FrameRate);
  st.BindInt(15, forced.DeviceSystem);
  st.Step();
}

void CDB::DeleteForcedFile(CDBForcedFile forced) {
  CDBStatement st;
  if (!st.Prepare(Handle(),
                  "DELETE FROM ForcedFile WHERE FileID=?1 AND DeviceID=?2 AND ContainerID=?3 AND VideoCodecID=?4 "
                  "AND AudioCodecID=?5"))
    return;
  st.BindInt64(1, forced.FileID);
  st.BindInt64(2, forced.DeviceID);
  st.BindText(3, forced.ContainerID);
  st.BindText(4, forced.VideoCodecID);
  st.BindText(5, forced.AudioCodecID);
  st.Step();
}

void CDB::DeleteForcedFileDevice(int64_t fileId, int64_t deviceId) {
  CDBStatement st;
  if (!st.Prepare(Handle(), "DELETE FROM ForcedFile WHERE FileID=?1 AND DeviceID=?2")) return;
  st.BindInt64(1, fileId);
  st.BindInt64(2, deviceId);
  st.Step();
}

void CDB::DeleteForcedFileAll(int64_t fileId) {
  CDBStatement st;
  if (!st.Prepare(Handle(), "DELETE FROM ForcedFile WHERE FileID=?1")) return;
  st.BindInt64(1, fileId);
  st.Step();
}
