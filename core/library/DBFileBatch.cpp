#include "core/library/DBFileBatch.h"

#include <algorithm>
#include <unordered_map>

#include "core/db/DBFuncs.h"
#include "core/db/DataVersion.h"
#include "core/db/DBStatement.h"
#include "core/library/DBItemFile.h"
#include "core/library/FileRecordCache.h"
#include "kit/LogManager.h"

namespace {

// The page's file IDs go in as one bound JSON array.
constexpr const char* kFilesByID = "SELECT * FROM Files WHERE ID IN (SELECT value FROM json_each(?1))";
constexpr const char* kStreamsOfFiles =
    "SELECT * FROM FileStreams WHERE FileID IN (SELECT value FROM json_each(?1))";
// One row per link, put in (file, value) order here; a value linked twice to
// one file comes twice and is taken once.
constexpr const char* kMetadataOfFiles =
    "SELECT MetadataToFiles.FileID, Metadata.ID, Metadata.DataType, Metadata.Data FROM MetadataToFiles "
    "JOIN Metadata ON Metadata.ID=MetadataToFiles.DataID "
    "WHERE MetadataToFiles.FileID IN (SELECT value FROM json_each(?1))";

struct SValueRow {
  int64_t file;
  int64_t value;
  int32_t kind;
  std::string data;
};

// A page listing one file twice completes it once, so it bypasses the cache.
bool Unique(std::vector<int64_t> ids) {
  std::sort(ids.begin(), ids.end());
  return std::adjacent_find(ids.begin(), ids.end()) == ids.end();
}

void LogNoStreams(int64_t id) {
  LOG_VXMM(LOG_SEVERE, "Unable to find streams for item %lld", static_cast<long long>(id));
}

void LogNoMetadata(int64_t id) {
  LOG_VXMM(LOG_SEVERE, "Unable to load metadata for item %lld", static_cast<long long>(id));
}

}  // namespace

void CDBFileBatch::Add(const CDBStatement& row) {
  auto file = std::make_unique<CDBItemFile>();
  CDBFuncs::ReadRowFile(row, *file);
  m_files.push_back(std::move(file));
  m_kept.push_back(nullptr);
}

std::string CDBFileBatch::IdArray(const std::vector<int64_t>& ids) {
  std::string text = "[";
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) text += ',';
    text += std::to_string(ids[i]);
  }
  text += ']';
  return text;
}

bool CDBFileBatch::AddByID(const std::vector<int64_t>& ids) {
  if (ids.empty()) return true;
  // Records already held may have been read before this generation: keep nothing then.
  m_generation = m_statements && m_files.empty() && Unique(ids) ? CDataVersion::Generation(m_connection) : 0;
  std::vector<std::shared_ptr<const CDBItemFile>> kept = CFileRecordCache::Share(m_generation, ids);
  std::vector<int64_t> missing;
  for (size_t i = 0; i < ids.size(); ++i)
    if (!kept[i]) missing.push_back(ids[i]);
  RowMap rows;
  if (!missing.empty() && !ReadRows(missing, rows)) return false;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (kept[i]) {
      m_files.push_back(nullptr);
      m_kept.push_back(std::move(kept[i]));
      continue;
    }
    auto it = rows.find(ids[i]);
    if (it == rows.end()) continue;
    m_files.push_back(std::move(it->second));
    m_kept.push_back(nullptr);
    rows.erase(it);
  }
  return true;
}

bool CDBFileBatch::ReadRows(const std::vector<int64_t>& ids, RowMap& rows) {
  CDBStatement st;
  if (!Prepare(st, kFilesByID)) return false;
  st.BindText(1, IdArray(ids));
  int rc;
  while ((rc = st.Step()) == SQLITE_ROW) {
    auto file = std::make_unique<CDBItemFile>();
    CDBFuncs::ReadRowFile(st, *file);
    const int64_t id = file->ID;
    rows[id] = std::move(file);
  }
  return rc == SQLITE_DONE;
}

bool CDBFileBatch::Prepare(CDBStatement& st, const char* sql) const {
  sqlite3* db = m_connection.Handle();
  return m_statements ? st.Prepare(*m_statements, db, sql) : st.Prepare(db, sql);
}

CDBItemFile* CDBFileBatch::Find(int64_t id) {
  auto it = std::lower_bound(m_byId.begin(), m_byId.end(), id,
                             [this](size_t index, int64_t key) { return m_files[index]->ID < key; });
  return it != m_byId.end() && m_files[*it]->ID == id ? m_files[*it].get() : nullptr;
}

CDBFileBatch::SLoaded CDBFileBatch::LoadMissing() {
  SLoaded loaded;
  std::vector<int64_t> idList;
  m_byId.clear();
  for (size_t i = 0; i < m_files.size(); ++i) {
    if (m_kept[i]) continue;
    idList.push_back(m_files[i]->ID);
    m_byId.push_back(i);
  }
  std::stable_sort(m_byId.begin(), m_byId.end(),
                   [this](size_t a, size_t b) { return m_files[a]->ID < m_files[b]->ID; });
  if (!idList.empty()) {
    const std::string ids = IdArray(idList);
    loaded.streams = LoadStreams(ids);
    loaded.metadata = loaded.streams && LoadMetadata(ids);
  }
  // Kept only when no commit came in while reading.
  loaded.keep = m_generation != 0 && loaded.metadata && !idList.empty() &&
                CDataVersion::Generation(m_connection) == m_generation;
  return loaded;
}

template <class List, class Take>
void CDBFileBatch::CompleteInto(List& files, bool skipSamePaths, const Take& take) {
  if (m_files.empty()) return;
  const SLoaded loaded = LoadMissing();
  for (size_t i = 0; i < m_files.size(); ++i) {
    const bool cached = m_kept[i] != nullptr;
    if (!cached && !loaded.streams) {
      LogNoStreams(m_files[i]->ID);
      continue;
    }
    auto file = take(i, loaded.keep);
    if (skipSamePaths && IsPathListed(files, file->Path)) continue;
    if (!cached && !loaded.metadata) LogNoMetadata(file->ID);
    files.push_back(std::move(file));
  }
  m_files.clear();
  m_kept.clear();
}

void CDBFileBatch::Complete(CDB::FileList& files, bool skipSamePaths) {
  CompleteInto(files, skipSamePaths, [this](size_t i, bool keep) {
    if (m_kept[i]) return m_kept[i]->Clone();
    if (keep) CFileRecordCache::Keep(m_generation, *m_files[i]);
    return std::move(m_files[i]);
  });
}

void CDBFileBatch::Complete(CDB::SharedFileList& files, bool skipSamePaths) {
  CompleteInto(files, skipSamePaths, [this](size_t i, bool keep) {
    if (m_kept[i]) return std::move(m_kept[i]);
    std::shared_ptr<const CDBItemFile> file = std::move(m_files[i]);
    if (keep) CFileRecordCache::Keep(m_generation, file);
    return file;
  });
}

bool CDBFileBatch::LoadStreams(const std::string& ids) {
  CDBStatement st;
  if (!Prepare(st, kStreamsOfFiles)) return false;
  st.BindText(1, ids);
  int rc;
  while ((rc = st.Step()) == SQLITE_ROW) {
    auto stream = std::make_unique<CDBStream>();
    CDBFuncs::ReadRowStream(st, *stream);
    // A file listed twice on one page gets its streams once, on its first record.
    if (CDBItemFile* file = Find(stream->FileID)) PlaceStream(*file, std::move(stream));
  }
  return rc == SQLITE_DONE;
}

bool CDBFileBatch::LoadMetadata(const std::string& ids) {
  CDBStatement st;
  if (!Prepare(st, kMetadataOfFiles)) return false;
  st.BindText(1, ids);
  std::vector<SValueRow> rows;
  int rc;
  while ((rc = st.Step()) == SQLITE_ROW)
    rows.push_back({st.ColumnInt64(0), st.ColumnInt64(1), st.ColumnInt(2), st.ColumnText(3)});
  if (rc != SQLITE_DONE) return false;
  std::sort(rows.begin(), rows.end(),
            [](const SValueRow& a, const SValueRow& b) { return a.file != b.file ? a.file < b.file : a.value < b.value; });
  for (size_t i = 0; i < rows.size(); ++i) {
    SValueRow& row = rows[i];
    if (i > 0 && rows[i - 1].file == row.file && rows[i - 1].value == row.value) continue;
    if (CDBItemFile* file = Find(row.file)) PlaceMetadata(*file, row.value, row.kind, std::move(row.data));
  }
  return true;
}

bool CDBFileBatch::PlaceStream(CDBItemFile& file, std::unique_ptr<CDBStream> stream) {
  switch (stream->Type) {
    case 10:
      file.AudioStreams.push_back(std::move(stream));
      return true;
    case 11:
    case 12:
      file.VideoStreams.push_back(std::move(stream));
      return true;
    case 14:
      file.SubtitleStreams.push_back(std::move(stream));
      return true;
    default:
      LOG_VXMM(LOG_SEVERE, "Unknown stream type %d in item %lld", stream->Type, static_cast<long long>(file.ID));
      return false;
  }
}

bool CDBFileBatch::PlaceMetadata(CDBItemFile& file, int64_t id, int32_t kind, std::string data) {
  CDBItemFile::MetadataList* list = nullptr;
  switch (kind) {
    case kMetadataFileType:
      file.ExtensionName = std::move(data);
      file.ExtensionID = id;
      return true;
    case kMetadataAlbum:
      file.AlbumName = std::move(data);
      file.AlbumID = id;
      return true;
    case kMetadataContainer:
      file.ContainerName = std::move(data);
      file.ContainerID = id;
      return true;
    case kMetadataGenre: list = &file.Genres; break;
    case kMetadataArtist: list = &file.Artists; break;
    case kMetadataAlbumArtist: list = &file.AlbumArtists; break;
    case kMetadataCreator: list = &file.Creators; break;
    case kMetadataStudio: list = &file.Studios; break;
    default:
      LOG_VXMM(LOG_SEVERE, "Unknown metadata type %d for item %lld", kind, static_cast<long long>(file.ID));
      return false;
  }
  auto value = std::make_unique<CDBMetadata>();
  value->ID = id;
  value->DataType = kind;
  value->Data = std::move(data);
  list->push_back(std::move(value));
  return true;
}
