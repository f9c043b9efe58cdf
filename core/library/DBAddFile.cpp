// Adding a file to the library: the Files row with its streams, metadata
// links, folder link and unfinished work, then the processing and criteria
// queues.
#include <sqlite3.h>

#include <optional>

#include "common/TimeUtils.h"
#include "core/db/DB.h"
#include "core/db/DBStatement.h"
#include "core/db/DBStoreCheck.h"
#include "core/db/DBUpdateFolderSettings.h"
#include "core/db/DBWriteTransaction.h"
#include "core/db/UnfinishedWork.h"
#include "core/info/FFmpegHelper.h"
#include "core/library/DBItemFile.h"
#include "core/library/ResolvedFile.h"
#include "core/scan/ThreadProcessCriteria.h"
#include "core/scan/ThreadProcessFiles.h"
#include "kit/LogManager.h"

int64_t CDB::AddFile(const std::string& path, int64_t folderId, CThreadProcessFiles& files,
                     CThreadProcessCriteria& criteria, int32_t& type, int64_t& duration,
                     const CDBUpdateFolderSettings& settings, SResolvedFile* resolved) {
  m_bLastAddUnwritten = false;
  const int64_t known = GetFileID(path);
  if (known >= 1) {
    if (folderId > 0) AddFileToFolder(known, folderId);
    return known;
  }
  LOG_VXMM(LOG_INFO, "Before adding file: %s", path.c_str());
  // The probe runs before the library's write lock is taken: the rows go in
  // one short transaction, queued for processing once they are committed.
  SResolvedFile own;
  if (!resolved) {
    own.resolved =
        ResolveFile(path, own.item, own.specialKind, own.externalKind, own.externalPath, settings);
    own.tags = FFmpeg()->TakeLastTags();
    own.grabSource = FFmpeg()->TakeLastGrabSource();
  }
  SResolvedFile& file = resolved ? *resolved : own;
  bool fresh = false;
  const int64_t id = WriteResolved(path, folderId, file, fresh, false);
  type = file.item.Type;
  duration = file.item.Duration;
  if (id < 1) {
    LOG_VXMM(LOG_WARNING, "File already in database or other error: %s", path.c_str());
    return 0;
  }
  if (fresh) QueueAdded(id, path, file, files, criteria, settings);
  return id;
}

// The files go in without a savepoint each (a savepoint copies every page it
// changes to a statement journal first): a file not stored rolls back the batch.
void CDB::AddFiles(std::vector<SPendingAdd>& adds, CThreadProcessFiles& files, CThreadProcessCriteria& criteria,
                   const CDBUpdateFolderSettings& settings) {
  for (const SPendingAdd& add : adds) LOG_VXMM(LOG_INFO, "Before adding file: %s", add.path.c_str());
  {
    CDBWriteTransaction batch(Handle(), "addfiles");
    bool stored = true;
    for (size_t i = 0; i < adds.size() && stored; ++i) {
      SPendingAdd& add = adds[i];
      add.id = WriteResolved(add.path, add.folderId, *add.resolved, add.fresh, batch.IsOpen());
      add.unwritten = m_bLastAddUnwritten;
      stored = !batch.IsOpen() || !add.unwritten;
    }
    // Not committed: none of them is in the library.
    if (batch.IsOpen() && (!stored || !batch.Commit()))
      for (SPendingAdd& add : adds) {
        add.unwritten = add.resolved->resolved;
        add.id = 0;
        add.fresh = false;
      }
  }
  for (SPendingAdd& add : adds) {
    if (add.id < 1)
      LOG_VXMM(LOG_WARNING, "File already in database or other error: %s", add.path.c_str());
    else if (add.fresh)
      QueueAdded(add.id, add.path, *add.resolved, files, criteria, settings);
  }
}

int64_t CDB::WriteResolved(const std::string& path, int64_t folderId, SResolvedFile& file, bool& fresh,
                           bool inBatch) {
  fresh = false;
  m_bLastAddUnwritten = false;
  if (!file.resolved) return 0;
  const CDBStoreCheck check;  // a row of the file not stored rolls them all back
  std::optional<CDBWriteTransaction> own;
  if (!inBatch) own.emplace(Handle(), "addfile");
  const int64_t added = GetFileID(path);  // by another walk or import meanwhile
  if (added >= 1) {
    if (folderId > 0) AddFileToFolder(added, folderId);
    if (own && own->IsOpen()) own->Commit();
    return added;
  }
  int64_t id = AddFile(file.item, folderId);
  if (id >= 1 && file.externalKind != 0) AddExternalFile(id, file.externalKind, file.externalPath);
  // Its work goes with the row, so that a program that ends before the
  // queues are written finds it again.
  if (id >= 1) {
    CUnfinishedWork work(*this);
    work.Add(id, CUnfinishedWork::EKind::kProcessing);
    work.Add(id, CUnfinishedWork::EKind::kDynamicFolders);
  }
  if (!check.Stored() || (own && own->IsOpen() && !own->Commit()))
    id = 0;  // rolled back (the batch with it): nothing to queue
  m_bLastAddUnwritten = id < 1;
  fresh = id >= 1;
  return id;
}

void CDB::QueueAdded(int64_t id, const std::string& path, SResolvedFile& file, CThreadProcessFiles& files,
                     CThreadProcessCriteria& criteria, const CDBUpdateFolderSettings& settings) {
  const CDBItemFile& item = file.item;
  if (file.specialKind == 0 && (item.Type == 10 || item.Type == 11)) files.KeepProbedTags(id, std::move(file.tags));
  if (file.specialKind == 0 && item.Type == 11 && file.grabSource)
    files.KeepGrabSource(id, std::move(*file.grabSource));
  files.AddItem(id, path, item.Type, file.specialKind, item.Duration, false, settings);
  criteria.AddItem(id);
}

namespace {

// Binds the 25 values of a Files row (metadata IDs already set in the record).
void BindFileRow(CDBStatement& st, const CDBItemFile& file, int64_t dateAdded) {
  st.BindInt(1, file.Type);
  st.BindInt(2, file.Subtype);
  st.BindText(3, file.Path);
  st.BindText(4, file.Title);
  st.BindText(5, file.SortTitle);
  st.BindText(6, file.FileName);
  st.BindInt64(7, file.ThumbnailID);
  st.BindInt64(8, file.ContainerID);
  st.BindInt64(9, file.ExtensionID);
  st.BindInt64(10, file.AlbumID);
  st.BindInt64(11, file.FileSize);
  st.BindInt64(12, file.Duration);
  st.BindInt(13, file.Bitrate);
  st.BindInt64(14, dateAdded);
  st.BindDouble(15, file.DateCreated.Value);
  st.BindDouble(16, file.DateModified.Value);
  st.BindText(17, file.Description);
  st.BindInt(18, file.PlayCount);
  st.BindDouble(19, file.DateLastPlayed.Value);
  st.BindInt(20, file.Rating);
  st.BindInt(21, file.Parental);
  st.BindInt(22, file.Year);
  st.BindInt(23, file.Month);
  st.BindInt(24, file.TrackOrder);
  st.BindInt(25, file.Advanced);
}

}  // namespace

int64_t CDB::AddFile(CDBItemFile& file, int64_t folderId) {
  const int64_t dateAdded = vxm::FileTimeNow();
  file.ContainerID = SetMetadata(kMetadataContainer, file.ContainerName);
  file.ExtensionID = SetMetadata(kMetadataFileType, file.ExtensionName);
  // Most pictures and videos have no album: no value, no look-up.
  file.AlbumID = file.AlbumName.empty() ? 0 : SetMetadata(kMetadataAlbum, file.AlbumName);
  CDBStatement st;
  if (!st.Prepare(Statements(), Handle(),
                  "INSERT INTO Files VALUES(NULL, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, "
                  "?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25)"))
    return file.ID;
  BindFileRow(st, file, dateAdded);
  const int rc = st.Step();
  st.Finalize();
  if (rc != SQLITE_DONE) {
    LOG_VXMM(LOG_SEVERE, "Error adding file (%d): %s", rc, file.Path.c_str());
    return file.ID;
  }
  file.ID = sqlite3_last_insert_rowid(Handle());
  for (const CDBItemFile::StreamList* list : {&file.VideoStreams, &file.AudioStreams, &file.SubtitleStreams})
    for (const auto& stream : *list)
      if (stream) AddStream(file.ID, *stream);
  for (int64_t metadataId : {file.ContainerID, file.ExtensionID, file.AlbumID})
    if (metadataId > 0) AddMetadataToFile(file.ID, metadataId);
  const std::pair<int32_t, const CDBItemFile::MetadataList*> lists[] = {
      {kMetadataArtist, &file.Artists}, {kMetadataAlbumArtist, &file.AlbumArtists},
      {kMetadataCreator, &file.Creators}, {kMetadataGenre, &file.Genres}, {kMetadataStudio, &file.Studios}};
  for (const auto& [kind, list] : lists)
    for (const auto& value : *list)
      if (value && !value->Data.empty()) AddMetadataToFile(file.ID, SetMetadata(kind, value->Data));
  if (folderId > 0) AddFileToFolder(file.ID, folderId);
  return file.ID;
}

bool CDB::AddStream(int64_t fileId, const CDBStream& stream) { return WriteStream(fileId, stream, 0); }

// Binds by position: the columns of older files have other names.
bool CDB::WriteStream(int64_t fileId, const CDBStream& stream, int64_t streamId) {
  CDBStatement st;
  if (!st.Prepare(Statements(), Handle(),
                  streamId > 0 ? "INSERT OR REPLACE INTO FileStreams VALUES(?28, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
                                 "?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, "
                                 "?27)"
                               : "INSERT INTO FileStreams VALUES(NULL, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
                                 "?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27)"))
    return false;
  st.BindInt64(1, fileId);
  const int32_t numbers[] = {stream.Type, 0, stream.CodecID, stream.Width, stream.Height, stream.Bitrate,
                             stream.Level, stream.Profile};
  for (int i = 0; i < 8; ++i)
    if (i != 1) st.BindInt(2 + i, numbers[i]);
  st.BindText(3, stream.Codec);
  st.BindDouble(10, stream.Framerate);
  const int32_t rest[] = {stream.AspectRatioNum, stream.AspectRatioDen, stream.Flags,       stream.Flags2,
                          stream.Channels,       stream.Samplerate,     stream.SampleFormat, stream.BitsPerPixel,
                          stream.Subsampling,    stream.Compression,    stream.Rotation,     stream.PixelFormat,
                          stream.StreamIndex};
  for (int i = 0; i < 13; ++i) st.BindInt(11 + i, rest[i]);
  st.BindText(24, stream.StreamLanguage);
  st.BindInt(25, stream.FourCCTag);
  st.BindInt(26, stream.StreamDisposition);
  st.BindText(27, stream.Description);
  if (streamId > 0) st.BindInt64(28, streamId);
  if (st.Step() == SQLITE_DONE) return true;
  LOG_VXMM(LOG_SEVERE, "Cannot add stream %s to file %lld", stream.Codec.c_str(), static_cast<long long>(fileId));
  return false;
}

void CDB::DeleteStream(int64_t streamId) {
  CDBStatement st;
  if (!st.Prepare(Handle(), "DELETE FROM FileStreams WHERE ID=?1")) return;
  st.BindInt64(1, streamId);
  st.Step();
}

void CDB::AddFileToFolder(int64_t fileId, int64_t folderId) {
  CDBStatement st;
  if (!st.Prepare(Statements(), Handle(), "INSERT OR IGNORE INTO FilesToFolders VALUES(?1, ?2)")) return;
  st.BindInt64(1, fileId);
  st.BindInt64(2, folderId);
  if (st.Step() != SQLITE_DONE)
    LOG_VXMM(LOG_SEVERE, "Cannot add file %lld to playlist %lld", static_cast<long long>(fileId),
             static_cast<long long>(folderId));
}

bool CDB::IsFileInFolder(int64_t fileId, int64_t folderId) {
  CDBStatement st;
  if (!st.Prepare(Statements(), Handle(), "SELECT FileID FROM FilesToFolders WHERE FileID=?1 AND FolderID=?2"))
    return false;
  st.BindInt64(1, fileId);
  st.BindInt64(2, folderId);
  return st.Step() == SQLITE_ROW;
}

// Paths compare exactly (the unique index serves the look-up).
int64_t CDB::GetFileID(const std::string& path) {
  CDBStatement st;
  if (!st.Prepare(Statements(), Handle(), "SELECT ID FROM Files WHERE Path=?1")) return 0;
  st.BindText(1, path);
  return st.Step() == SQLITE_ROW ? st.ColumnInt64(0) : 0;
}
