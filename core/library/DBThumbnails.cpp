// Thumbnails: pictures stored once with their hash and referred to by items.
#include <algorithm>
#include <cstring>
#include <span>

#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBStatement.h"
#include "core/library/ThumbnailHash.h"
#include "kit/LogManager.h"

namespace {

// Item types whose ThumbnailID lives in Folders, and those of Files.
constexpr int32_t kFolderSideTypes[] = {1, 30, 31, 32, 33, 34};
constexpr int32_t kFileSideTypes[] = {2, 10, 11, 12, 13, 14, 15, 40, 41, 42};

bool Contains(std::span<const int32_t> types, int32_t type) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

}  // namespace

int64_t CDB::AddThumbnail(const uint8_t* data, uint32_t size, int32_t origin) {
  CDBStatement st;
  if (!st.Prepare(Statements(), Handle(), "INSERT INTO Thumbnails VALUES(NULL, ?1, ?2, ?3)")) return 0;
  // A 64-bit length: a count above INT_MAX must not turn negative.
  if (data && sqlite3_bind_blob64(st.Get(), 1, data, size, SQLITE_TRANSIENT) != SQLITE_OK) return 0;
  st.BindInt64(2, vxm::ThumbnailHash(data, size));
  st.BindInt(3, origin);
  return st.Step() == SQLITE_DONE ? sqlite3_last_insert_rowid(Handle()) : 0;
}

void CDB::SetItemThumbnail(int64_t itemId, int32_t itemType, int64_t thumbnailId) {
  const char* sql = nullptr;
  if (Contains(kFolderSideTypes, itemType))
    sql = "UPDATE Folders SET ThumbnailID=?2 WHERE ID=?1";
  else if (Contains(kFileSideTypes, itemType))
    sql = "UPDATE Files SET ThumbnailID=?2 WHERE ID=?1";
  if (!sql) {
    LOG_VXMM(LOG_SEVERE, "Unknown type: %d", itemType);
    return;
  }
  CDBStatement st;
  if (!st.Prepare(Statements(), Handle(), sql)) return;
  st.BindInt64(1, itemId);
  st.BindInt64(2, thumbnailId);
  st.Step();
}

void CDB::DeleteThumbnail(int64_t thumbnailId) {
  CDBStatement st;
  if (!st.Prepare(Handle(), "DELETE FROM Thumbnails WHERE ID=?1")) return;
  st.BindInt64(1, thumbnailId);
  st.Step();
}

void CDB::DeleteThumbnailIfUnused(int64_t thumbnailId) {
  CDBStatement st;
  if (!st.Prepare(Handle(), "DELETE FROM Thumbnails WHERE ID=?1 AND NOT EXISTS (SELECT 1 FROM Files WHERE "
                            "ThumbnailID=?1) AND NOT EXISTS (SELECT 1 FROM Folders WHERE ThumbnailID=?1)"))
    return;
  st.BindInt64(1, thumbnailId);
  st.Step();
}

bool CDB::GetThumbnailImage(int64_t thumbnailId, std::unique_ptr<uint8_t[]>& data, uint32_t& size) {
  data.reset();
  size = 0;
  CDBStatement st;
  if (!st.Prepare(Handle(), "SELECT Data FROM Thumbnails WHERE ID=?1")) return false;
  st.BindInt64(1, thumbnailId);
  if (st.Step() != SQLITE_ROW) {
    LOG_VXMM(LOG_SEVERE, "Thumbnail ID %lld not found!", static_cast<long long>(thumbnailId));
    return false;
  }
  const void* blob = sqlite3_column_blob(st.Get(), 0);
  const int bytes = sqlite3_column_bytes(st.Get(), 0);
  if (!blob || bytes <= 0) {
    LOG_VXMM(LOG_SEVERE, "Empty size for thumbnail!");
    return false;
  }
  data = std::make_unique<uint8_t[]>(static_cast<size_t>(bytes));
  std::memcpy(data.get(), blob, static_cast<size_t>(bytes));
  size = static_cast<uint32_t>(bytes);
  return true;
}

bool CDBFuncs::GetThumbnailImage(CDB* db, int64_t thumbnailId, std::unique_ptr<uint8_t[]>& data, uint32_t& size) {
  if (db) return db->GetThumbnailImage(thumbnailId, data, size);
  data.reset();
  size = 0;
  return false;
}
