// Side files of a library file (subtitles, metadata side files, DVD index
// files): ExternalFilesToFiles rows. Paths are compared exactly, as the file
// system does.
#include "core/db/DB.h"
#include "core/db/DBStatement.h"
#include "core/library/DBExternalFile.h"

void CDB::AddExternalFile(int64_t fileId, int32_t externalType, const std::string& path) {
  CDBStatement st;
  if (!st.Prepare(Handle(), "INSERT INTO ExternalFilesToFiles VALUES(?1, ?2, ?3)")) return;
  st.BindText(1, path);
  st.BindInt(2, externalType);
  st.BindInt64(3, fileId);
  st.Step();
}

size_t CDB::GetExternalFiles(int64_t fileId, std::vector<std::unique_ptr<CDBExternalFile>>& files) {
  CDBStatement st;
  if (st.Prepare(Statements(), Handle(), "SELECT * FROM ExternalFilesToFiles WHERE FileID=?1 ORDER BY ROWID")) {
    st.BindInt64(1, fileId);
    while (st.Step() == SQLITE_ROW) {
      auto file = std::make_unique<CDBExternalFile>();
      file->ExternalPath = st.ColumnText(0);
      file->ExternalType = st.ColumnInt(1);
      files.push_back(std::move(file));
    }
  }
  return files.size();
}

void CDB::GetExternalFilePath(int64_t fileId, int32_t externalType, std::string& path) {
  CDBStatement st;
  if (!st.Prepare(Handle(),
                  "SELECT ExternalPath FROM ExternalFilesToFiles WHERE FileID=?1 AND ExternalType=?2 ORDER BY ROWID"))
    return;
  st.BindInt64(1, fileId);
  st.BindInt(2, externalType);
  if (st.Step() == SQLITE_ROW) path = st.ColumnText(0);
}

void CDB::DeleteExternalFile(int64_t fileId, const std::string& path) {
  CDBStatement st;
  if (!st.Prepare(Handle(), "DELETE FROM ExternalFilesToFiles WHERE FileID=?1 AND ExternalPath=?2")) return;
  st.BindInt64(1, fileId);
  st.BindText(2, path);
  st.Step();
}

// The prefix is a bound text compared with substr: quotes, '%' and '_' in a
// path are ordinary characters.
void CDB::DeleteExternalFilesByPrefix(int64_t fileId, const std::string& prefix) {
  CDBStatement st;
  if (!st.Prepare(Handle(),
                  "DELETE FROM ExternalFilesToFiles WHERE FileID=?1 AND substr(ExternalPath, 1, length(?2))=?2"))
    return;
  st.BindInt64(1, fileId);
  st.BindText(2, prefix);
  st.Step();
}
