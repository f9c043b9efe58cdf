// Metadata values: found or inserted once per kind, linked to files.
#include <chrono>
#include <thread>

#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBStatement.h"
#include "core/library/DBMetadata.h"
#include "kit/LogManager.h"

namespace {

// Re-reads after an insert lost to another connection: tries and pause.
constexpr int kLookupTries = 2000;
constexpr auto kLookupPause = std::chrono::milliseconds(1);

}  // namespace

int64_t CDB::GetMetadataID(int32_t kind, std::string_view text) {
  CDBStatement st;
  if (!st.Prepare(Statements(), Handle(), "SELECT ID FROM Metadata WHERE DataType=?1 AND lower(Data)=lower(?2)"))
    return 0;
  st.BindInt(1, kind);
  st.BindText(2, text);
  return st.Step() == SQLITE_ROW ? st.ColumnInt64(0) : 0;
}

int64_t CDB::SetMetadata(int32_t kind, std::string_view text) {
  if (text.data() == nullptr) {
    LOG_VXMM(LOG_SEVERE, "Invalid metadata for type: %d", kind);
    return 0;
  }
  if (text.empty()) {
    LOG_VXMM(LOG_SEVERE, "Empty metadata for type: %d", kind);
    return 0;
  }
  if (const int64_t id = GetMetadataID(kind, text); id >= 1) return id;

  CDBStatement insert;
  if (!insert.Prepare(Handle(), "INSERT INTO Metadata VALUES(NULL, ?1, ?2)")) return 0;
  insert.BindInt(1, kind);
  insert.BindText(2, text);
  const int rc = insert.Step();
  if (rc == SQLITE_DONE) return sqlite3_last_insert_rowid(Handle());
  if (rc != SQLITE_CONSTRAINT) return 0;
  insert.Finalize();

  // Another connection inserted the same value meanwhile: read its row.
  const std::string value(text);
  int64_t id = GetMetadataID(kind, text);
  for (int attempt = 1; id < 1 && attempt <= kLookupTries; ++attempt) {
    LOG_VXMM(LOG_WARNING, "Trying to retrieve metadata: %d %s, try: %d", kind, value.c_str(), attempt);
    id = GetMetadataID(kind, text);
    if (id < 1) std::this_thread::sleep_for(kLookupPause);
  }
  if (id < 1) LOG_VXMM(LOG_SEVERE, "Failed to retrieve metadata: %d %s", kind, value.c_str());
  return id;
}

void CDB::AddMetadataToFile(int64_t fileId, int64_t metadataId) {
  CDBStatement st;
  if (!st.Prepare(Statements(), Handle(), "INSERT INTO MetadataToFiles VALUES(?1, ?2)")) return;
  st.BindInt64(1, metadataId);
  st.BindInt64(2, fileId);
  st.Step();
}

void CDB::RemoveMetadataFromFile(int64_t fileId, int64_t metadataId) {
  CDBStatement st;
  if (!st.Prepare(Handle(), "DELETE FROM MetadataToFiles WHERE DataID=?1 AND FileID=?2")) return;
  st.BindInt64(1, metadataId);
  st.BindInt64(2, fileId);
  st.Step();
}

void CDB::UpdateMetadataList(int64_t fileId, const std::vector<std::unique_ptr<CDBMetadata>>& oldList,
                             std::vector<std::unique_ptr<CDBMetadata>>& newList, int32_t kind) {
  for (const auto& value : oldList) {
    if (value && value->ID > 0 && !CDBFuncs::IsInMetadataList(value->Data, newList))
      RemoveMetadataFromFile(fileId, value->ID);
  }
  for (auto& value : newList) {
    if (!value || CDBFuncs::IsInMetadataList(value->Data, oldList)) continue;
    if (value->ID <= 0) value->ID = SetMetadata(kind, value->Data);
    if (value->ID > 0) AddMetadataToFile(fileId, value->ID);
  }
}
