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
  m_complete.push_back(false);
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
  RowMap rows;
  std::vector<int64_t> missing;
  std::vector<std::unique_ptr<CDBItemFile>> kept = CFileRecordCache::Find(m_generation, ids);
  for (size_t i = 0; i < ids.size(); ++i) {
    if (kept[i])
      rows[ids[i]] = {std::move(kept[i]), true};
    else
      missing.push_back(ids[i]);
  }
  if (!missing.empty() && !ReadRows(missing, rows)) return false;
  for (int64_t id : ids) {
    auto it = rows.find(id);
    if (it == rows.end()) continue;
    m_complete.push_back(it->second.second);
    m_files.push_back(std::move(it->second.first));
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
    rows[id] = {std::move(file), false};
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

void CDBFileBatch::Complete(CDB::FileList& files, bool skipSamePaths) {
  if (m_files.empty()) return;
  std::vector<int64_t> idList;
  m_byId.clear();
  for (size_t i = 0; i < m_files.size(); ++i) {
    if (m_complete[i]) continue;
    idList.push_back(m_files[i]->ID);
    m_byId.push_back(i);
  }
  std::stable_sort(m_byId.begin(), m_byId.end(),
                   [this](size_t a, size_t b) { return m_files[a]->ID < m_files[b]->ID; });
  bool streams = true, metadata = true;
  if (!idList.empty()) {
    const std::string ids = IdArray(idList);
    streams = LoadStreams(ids);
    metadata = streams && LoadMetadata(ids);
  }
  // Kept only when no commit came in while reading.
  const bool keep = m_generation != 0 && metadata && !idList.empty() && CDataVersion::Generation(m_connection) == m_generation;
  for (size_t i = 0; i < m_files.size(); ++i) {
    auto& file = m_files[i];
    if (!m_complete[i] && !streams) {
      LogNoStreams(file->ID);
      continue;
    }
    if (keep && !m_complete[i]) CFileRecordCache::Keep(m_generation, *file);
    if (skipSamePaths && IsPathListed(files, file->Path)) continue;
    if (!m_complete[i] && !metadata) LogNoMetadata(file->ID);
    files.push_back(std::move(file));
  }
  m_files.clear();
  m_complete.clear();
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
