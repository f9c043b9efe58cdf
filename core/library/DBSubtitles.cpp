// Subtitles rows: one converted (ASS) subtitle of a file, keyed by the
// subtitle file's path or, for an embedded stream, "<file>_<stream index>".
// Keys are compared exactly, as paths are.
#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBStatement.h"
#include "core/library/DBSubtitle.h"

void CDB::AddSubtitle(int64_t fileId, int32_t kind, const std::string& language, const std::string& key,
                      const void* data, uint32_t length) {
  CDBStatement st;
  if (!st.Prepare(Handle(), "INSERT INTO Subtitles VALUES(NULL, ?1, ?2, ?3, ?4, ?5)")) return;
  st.BindInt64(1, fileId);
  st.BindInt(2, kind);
  st.BindText(3, language);
  st.BindText(4, key);
  if (data)
    sqlite3_bind_blob64(st.Get(), 5, data, length, SQLITE_TRANSIENT);
  st.Step();
}

int64_t CDB::GetSubtitleID(int64_t fileId, const std::string& key) {
  CDBStatement st;
  if (!st.Prepare(Handle(), "SELECT ID FROM Subtitles WHERE FileID=?1 AND SubtitleFile=?2")) return 0;
  st.BindInt64(1, fileId);
  st.BindText(2, key);
  return st.Step() == SQLITE_ROW ? st.ColumnInt64(0) : 0;
}

void CDB::DeleteSubtitle(int64_t fileId, const std::string& key) {
  CDBStatement st;
  if (!st.Prepare(Handle(), "DELETE FROM Subtitles WHERE FileID=?1 AND SubtitleFile=?2")) return;
  st.BindInt64(1, fileId);
  st.BindText(2, key);
  st.Step();
}

// A bound prefix compared with substr: quotes, '%' and '_' are ordinary characters.
void CDB::DeleteSubtitlesByPrefix(int64_t fileId, const std::string& prefix) {
  CDBStatement st;
  if (!st.Prepare(Handle(),
                  "DELETE FROM Subtitles WHERE FileID=?1 AND substr(SubtitleFile, 1, length(?2))=?2"))
    return;
  st.BindInt64(1, fileId);
  st.BindText(2, prefix);
  st.Step();
}

bool CDB::GetSubtitle(int64_t subtitleId, std::unique_ptr<CDBSubtitle>& subtitle) {
  CDBStatement st;
  if (!st.Prepare(Handle(), "SELECT * FROM Subtitles WHERE ID=?1")) return false;
  st.BindInt64(1, subtitleId);
  if (st.Step() != SQLITE_ROW) return false;
  auto record = std::make_unique<CDBSubtitle>();
  CDBFuncs::ReadRowSubtitle(st, *record);
  subtitle = std::move(record);
  return true;
}

size_t CDB::GetFileSubtitles(int64_t fileId, std::vector<std::unique_ptr<CDBSubtitle>>& subtitles) {
  CDBStatement st;
  if (st.Prepare(Handle(), "SELECT * FROM Subtitles WHERE FileID=?1")) {
    st.BindInt64(1, fileId);
    while (st.Step() == SQLITE_ROW) {
      auto record = std::make_unique<CDBSubtitle>();
      CDBFuncs::ReadRowSubtitle(st, *record);
      subtitles.push_back(std::move(record));
    }
  }
  return subtitles.size();
}

int64_t CDB::GetFileSubtitleID(int64_t fileId, int64_t deviceId) {
  CDBStatement st;
  if (!st.Prepare(Handle(), "SELECT SubtitleID FROM SubtitlesToFiles WHERE FileID=?1 AND DeviceID=?2")) return 0;
  st.BindInt64(1, fileId);
  st.BindInt64(2, deviceId);
  return st.Step() == SQLITE_ROW ? st.ColumnInt64(0) : 0;
}
