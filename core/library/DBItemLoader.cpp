// Loading one file with its streams and metadata, and single streams.
#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBStatement.h"
#include "core/db/DataVersion.h"
#include "core/library/DBFileBatch.h"
#include "core/library/DBItemFile.h"
#include "core/library/FileRecordCache.h"
#include "kit/LogManager.h"

namespace {

// Reads the current Files row with its streams and metadata. Null when the
// streams cannot be read (logged); `complete` tells whether the metadata came too.
std::unique_ptr<CDBItemFile> LoadFileRow(CDB& db, const CDBStatement& row, bool& complete) {
  auto file = std::make_unique<CDBItemFile>();
  CDBFuncs::ReadRowFile(row, *file);
  complete = false;
  if (!db.GetItemStreams(*file)) {
    LOG_VXMM(LOG_SEVERE, "Unable to find streams for item %lld", static_cast<long long>(file->ID));
    return nullptr;
  }
  complete = db.GetItemMetadata(*file);
  if (!complete)
    LOG_VXMM(LOG_SEVERE, "Unable to load metadata for item %lld", static_cast<long long>(file->ID));
  return file;
}

bool LoadFile(CDB& db, CDBStatement& st, std::unique_ptr<CDBItemFile>& out, bool* complete = nullptr) {
  if (st.Step() != SQLITE_ROW) return true;
  bool loaded = false;
  std::unique_ptr<CDBItemFile> file = LoadFileRow(db, st, loaded);
  if (!file) return false;
  if (complete) *complete = loaded;
  out = std::move(file);
  return true;
}

}  // namespace

// Shares the process-wide record cache with the page batches: a file a client
// browsed is at hand when it asks for the file itself.
bool CDB::GetItemFile(int64_t id, std::unique_ptr<CDBItemFile>& file) {
  const uint64_t generation = CDataVersion::Generation(*this);
  if (auto kept = CFileRecordCache::Find(generation, id)) {
    file = std::move(kept);
    return true;
  }
  CDBStatement st;
  if (!st.Prepare(Statements(), Handle(), "SELECT * FROM Files WHERE ID=?1")) return false;
  st.BindInt64(1, id);
  bool complete = false;
  if (!LoadFile(*this, st, file, &complete)) return false;
  st.Reset();
  // Kept only when no commit came in while reading.
  if (file && complete && generation != 0 && CDataVersion::Generation(*this) == generation)
    CFileRecordCache::Keep(generation, *file);
  return true;
}

// When the streams cannot be read the caller's pointer ends up null. Paths
// compare exactly on Linux, which lets the look-up use the Path index.
bool CDB::GetItemFile(std::string_view path, std::unique_ptr<CDBItemFile>& file) {
  CDBStatement st;
  if (!st.Prepare(Statements(), Handle(), "SELECT * FROM Files WHERE Path=?1")) return false;
  st.BindText(1, path);
  if (LoadFile(*this, st, file)) return true;
  file.reset();
  return false;
}

bool CDB::GetItemStreams(CDBItemFile& file) {
  CDBStatement st;
  if (!st.Prepare(Statements(), Handle(), "SELECT * FROM FileStreams WHERE FileID=?1")) return false;
  st.BindInt64(1, file.ID);
  int rc;
  while ((rc = st.Step()) == SQLITE_ROW) {
    auto stream = std::make_unique<CDBStream>();
    CDBFuncs::ReadRowStream(st, *stream);
    CDBFileBatch::PlaceStream(file, std::move(stream));
  }
  return rc == SQLITE_DONE;
}

bool CDB::GetItemMetadata(CDBItemFile& file) {
  CDBStatement st;
  if (!st.Prepare(Statements(), Handle(),
                  "SELECT * FROM Metadata WHERE Metadata.ID IN (SELECT DataID FROM MetadataToFiles WHERE FileID=?1)"))
    return false;
  st.BindInt64(1, file.ID);
  int rc;
  while ((rc = st.Step()) == SQLITE_ROW)
    CDBFileBatch::PlaceMetadata(file, st.ColumnInt64(0), st.ColumnInt(1), st.ColumnText(2));
  return rc == SQLITE_DONE;
}

void CDB::GetStream(int64_t id, std::unique_ptr<CDBStream>& stream) {
  CDBStatement st;
  if (!st.Prepare(Handle(), "SELECT * FROM FileStreams WHERE ID=?1")) return;
  st.BindInt64(1, id);
  if (st.Step() != SQLITE_ROW) return;
  stream = std::make_unique<CDBStream>();
  CDBFuncs::ReadRowStream(st, *stream);
}

void CDB::GetItemStreamsByType(int64_t fileId, StreamList& streams, int32_t type) {
  CDBStatement st;
  if (!st.Prepare(Handle(), "SELECT * FROM FileStreams WHERE FileID=?1 AND Type=?2")) return;
  st.BindInt64(1, fileId);
  st.BindInt(2, type);
  while (st.Step() == SQLITE_ROW) {
    auto stream = std::make_unique<CDBStream>();
    CDBFuncs::ReadRowStream(st, *stream);
    streams.push_back(std::move(stream));
  }
}
