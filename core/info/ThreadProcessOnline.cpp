/*
 * Looks up one queued file at an online service and writes the text and picture found into its
 * library row. The constructor copies the queue row and joins the shared list; Run prepares a
 * helper, searches, and passes it to StoreCover or StoreMovie according to the source. These store
 * through ApplyMetadata and ReplaceThumbnail, which each use a write transaction of their own. The
 * list's quit flag also serves as the helper's cancel flag, so ending the queue stops lookups in
 * progress.
 */
#include "core/info/ThreadProcessOnline.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "common/StringUtils.h"
#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBHelper.h"
#include "core/db/DBOnlineQueueItem.h"
#include "core/db/DBQuery.h"
#include "core/db/DBWriteTransaction.h"
#include "core/info/OnlineLookupList.h"
#include "core/library/DBItemFile.h"
#include "kit/LogManager.h"

namespace {

// ONLINE_AFTER_PROCESSING asks for both text and picture, while each reload type asks for only one
// of them.
bool WantsMetadata(int processingType) {
  return processingType == ONLINE_AFTER_PROCESSING || processingType == ONLINE_RELOAD_METADATA;
}
bool WantsThumbnail(int processingType) {
  return processingType == ONLINE_AFTER_PROCESSING || processingType == ONLINE_RELOAD_THUMBNAIL;
}

// Year and month of a "year-month-day" date; false for any other form.
bool ReadYearMonth(const std::string& date, int32_t& year, int32_t& month) {
  // Parses into a local array and copies to the outputs only at the end, so a failure leaves them
  // untouched. "2019-07-05" gives 2019 and 7; "2019" fails at the missing dash.
  int32_t parts[3] = {};
  const char* at = date.data();
  const char* end = date.data() + date.size();
  for (int i = 0; i < 3; ++i) {
    if (i > 0 && (at == end || *at++ != '-'))
      return false;
    const auto [next, error] = std::from_chars(at, end, parts[i]);
    if (error != std::errc())
      return false;
    at = next;
  }
  year = parts[0];
  month = parts[1];
  return true;
}

// The setting is a comma-separated list: "en,de" gives two lookups. Without an open configuration
// or a setting, English is used.
std::vector<std::string> Languages(bool server) {
  CDBConfig* config = CDBConfig::GetDB(server, false);
  std::string setting = config && config->IsOpen() ? config->GetTheMovieDBLanguage() : std::string();
  if (setting.empty())
    return {"en"};
  return vxm::Split(setting, ',');
}

COnlineSettings LoadSettings(bool server) {
  CDBConfig* config = CDBConfig::GetDB(server, false);
  return config && config->IsOpen() ? COnlineSettings::Load(*config) : COnlineSettings();
}

}  // namespace

CThreadProcessOnline::CThreadProcessOnline(bool server, const CDBOnlineQueueItem& row,
                                           std::shared_ptr<COnlineLookupList> list)
    : CThread(true),
      m_server(server),
      m_fileId(row.FileID),
      m_fileType(row.FileType),
      m_artist(row.FileArtist),
      m_album(row.FileAlbum),
      m_service(row.OnlineSource),
      m_processingType(row.ProcessingType),
      m_list(std::move(list)) {
  // No COM on Linux: the lookup needs no per-thread initialisation.
  m_title = m_service == ONLINE_SOURCE_MOVIE_DB ? CDBFuncs::CleanTitleForSearch(row.FileTitle) : row.FileTitle;
  // Joined in the constructor, not in Run, so the list already knows this lookup before its thread
  // starts.
  m_list->Add(this);
}

CThreadProcessOnline::~CThreadProcessOnline() {
  // Closed here and not at the end of Run, so that its early returns are covered too.
  CDB::CloseDB(false);
  CDBHelper::CloseDB(false);
  CDBConfig::CloseDB(false);
  m_list->Remove(this);  // last: the queue may end once the list is empty
}

int CThreadProcessOnline::Start() {
  LOG_VXMM(LOG_FINEST, "Started online processing thread");
  return CThread::Start();
}

void CThreadProcessOnline::Run() {
  LOG_VXMM(LOG_FINEST, "Running online processing thread");
  if (m_list->IsQuitting() || (m_fileType != 10 && m_fileType != 11))
    return;
  CDB* db = CDB::GetDB(m_server);
  if (!db || !db->IsOpen())
    return;
  COnlineMetadataHelper helper;
  helper.SetSettings(LoadSettings(m_server));
  // The helper keeps looking at a flag inside the list; m_list shares ownership of the list, so
  // the flag outlives the helper.
  helper.SetCancelFlag(&m_list->QuitFlag());
  helper.Source = m_service;
  helper.Title = m_title;
  helper.Artist = m_artist;
  helper.Album = m_album;
  helper.ItemType = m_fileType;
  if (!helper.Search() || helper.IsCancelled())
    return;
  if (m_service == ONLINE_SOURCE_PRODUCT_ARTWORK)
    StoreCover(*db, helper);
  else if (m_service == ONLINE_SOURCE_MOVIE_DB)
    StoreMovie(*db, helper);
}

void CThreadProcessOnline::StoreCover(CDB& db, COnlineMetadataHelper& helper) {
  const COnlineMetadataHelperData* record = helper.GetResultDetails();
  if (!record || !record->Image || record->ImageSize == 0 || !WantsThumbnail(m_processingType) ||
      helper.IsCancelled())
    return;
  LOG_VXMM(LOG_INFO, "Retrieved online thumbnail: %d [%s] [%s] [%s]", m_fileType, m_title.c_str(),
           m_artist.c_str(), m_album.c_str());
  ReplaceThumbnail(db, *record);
}

void CThreadProcessOnline::StoreMovie(CDB& db, COnlineMetadataHelper& helper) {
  // One movie record serves every language; its poster is stored once.
  bool posterDone = false;
  // Every language writes to the same file row, so the last record with a title decides the text
  // that stays.
  for (const std::string& language : Languages(m_server)) {
    COnlineMetadataHelperData* record = helper.GetItemJSONTheMovieDB(language);
    if (!record || helper.IsCancelled())
      continue;
    LOG_VXMM(LOG_INFO, "Retrieved metadata: %d [%s]", m_fileType, m_title.c_str());
    if (WantsMetadata(m_processingType) && !record->Title.empty())
      ApplyMetadata(db, *record);
    if (!WantsThumbnail(m_processingType) || !record->Image || record->ImageSize == 0 || posterDone)
      continue;
    // Set before the origin is checked, so later languages neither check nor store again. A record
    // without an image does not get this far, which leaves the poster to the next language.
    posterDone = true;
    if (db.GetFileThumbnailOrigin(m_fileId) == 1)
      LOG_VXMM(LOG_INFO, "Thumbnail already found for file: %lld", static_cast<long long>(m_fileId));
    else
      ReplaceThumbnail(db, *record);
  }
}

void CThreadProcessOnline::ApplyMetadata(CDB& db, COnlineMetadataHelperData& record) {
  // Read and written in one transaction, so a play counted meanwhile is kept.
  CDBWriteTransaction transaction(db.Handle(), "online_metadata");
  std::unique_ptr<CDBItemFile> file;
  if (!transaction.IsOpen() || !db.GetItemFile(m_fileId, file) || !file)
    return;
  file->Title = record.Title;
  file->SortTitle = record.Title;
  // The result can be ignored: a date that does not parse leaves the file's own year and month in
  // place.
  ReadYearMonth(record.Date, file->Year, file->Month);
  // Ratings stay on their 0..10 scale: a record without one keeps the file's.
  if (record.Rating >= 0)
    file->Rating = std::min(record.Rating, 10);
  file->Parental = CDBFuncs::GetParentalFromText(record.Certification);
  file->Description = record.Plot;
  db.UpdateMetadataList(m_fileId, file->Artists, record.Actors, kMetadataArtist);
  db.UpdateMetadataList(m_fileId, file->AlbumArtists, record.AlbumArtists, kMetadataAlbumArtist);
  db.UpdateMetadataList(m_fileId, file->Creators, record.Directors, kMetadataCreator);
  db.UpdateMetadataList(m_fileId, file->Genres, record.Genres, kMetadataGenre);
  db.UpdateMetadataList(m_fileId, file->Studios, record.Studios, kMetadataStudio);
  db.UpdateFile(*file);
  transaction.Commit();
}

void CThreadProcessOnline::ReplaceThumbnail(CDB& db, const COnlineMetadataHelperData& record) {
  CDBWriteTransaction transaction(db.Handle(), "online_thumbnail");
  if (!transaction.IsOpen())
    return;
  // The order matters. The old id is read before the update overwrites it, and the old thumbnail
  // is dropped only after the file points to the new one, since until then the file itself still
  // uses it. If adding fails, the method returns before the row is changed. The old != id test
  // keeps a thumbnail that was just assigned from being considered for deletion.
  const int64_t old = db.GetFileThumbnailID(m_fileId);
  const int64_t id = db.AddThumbnail(record.Image.get(), record.ImageSize, 0);
  if (id <= 0)
    return;
  CDBQuery::Execute(db.Handle(), "UPDATE Files SET ThumbnailID=?2 WHERE ID=?1", {m_fileId, id});
  if (old > 0 && old != id)
    db.DeleteThumbnailIfUnused(old);
  transaction.Commit();
}
