// The manager's edits of streams, subtitles and a file's subtitle choice, and
// its lists of forced conversion choices.
#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBQuery.h"
#include "core/db/DBStatement.h"
#include "core/db/DBWriteTransaction.h"
#include "core/library/DBForcedFile.h"

namespace {

using ForcedList = std::vector<std::unique_ptr<CDBForcedFile>>;

size_t ReadForced(CDBStatement& st, ForcedList& forced) {
  while (st.Step() == SQLITE_ROW) {
    auto record = std::make_unique<CDBForcedFile>();
    if (CDBFuncs::ReadRowForcedFile(st, *record)) forced.push_back(std::move(record));
  }
  return forced.size();
}

}  // namespace

bool CDB::SetStreamDescription(int64_t streamId, const std::string& description, const std::string& language) {
  return CDBQuery::Store(Handle(), "UPDATE FileStreams SET Description=?2, StreamLanguage=?3 WHERE ID=?1",
                         {streamId, description, language});
}

bool CDB::UpdateSubtitle(int64_t subtitleId, const std::string& language, const void* data, uint32_t length) {
  if (!data || length == 0)
    return CDBQuery::Store(Handle(), "UPDATE Subtitles SET SubtitleLanguage=?2 WHERE ID=?1", {subtitleId, language});
  CDBStatement st(Handle(), "UPDATE Subtitles SET SubtitleLanguage=?2, SubtitleData=?3 WHERE ID=?1");
  if (!st.IsPrepared()) return false;
  st.BindInt64(1, subtitleId);
  st.BindText(2, language);
  sqlite3_bind_blob(st.Get(), 3, data, static_cast<int>(length), SQLITE_STATIC);
  return CDBQuery::Store(st);
}

// The file's own choice (device 0) is replaced whole: one row afterwards.
bool CDB::SetFileSubtitle(int64_t fileId, int64_t subtitleId) {
  CDBWriteTransaction transaction(Handle(), "SetFileSubtitle");
  if (!transaction.IsOpen()) return false;
  return CDBQuery::Store(Handle(), "DELETE FROM SubtitlesToFiles WHERE FileID=?1 AND DeviceID=?2", {fileId, 0},
                         false) &&
         CDBQuery::Store(Handle(), "INSERT OR REPLACE INTO SubtitlesToFiles VALUES(?1, ?2, ?3)",
                         {fileId, subtitleId, 0}) &&
         transaction.Commit();
}

size_t CDB::GetDeviceForcedFiles(int64_t deviceId, ForcedList& forced, bool burnOnly) {
  CDBStatement st(Handle(), burnOnly ? "SELECT * FROM ForcedFile WHERE DeviceID=?1 AND SubtitleCodecID='libass'"
                                     : "SELECT * FROM ForcedFile WHERE DeviceID=?1");
  st.BindInt64(1, deviceId);
  return ReadForced(st, forced);
}

size_t CDB::GetFileForcedFiles(int64_t fileId, ForcedList& forced) {
  CDBStatement st(Handle(), "SELECT * FROM ForcedFile WHERE FileID=?1");
  st.BindInt64(1, fileId);
  return ReadForced(st, forced);
}
