// The end of processing a file: title and dates, the thumbnail store, online
// lookups and automatic conversions.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "common/PathUtils.h"
#include "common/StringUtils.h"
#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBDevice.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBHelper.h"
#include "core/db/DBStoreCheck.h"
#include "core/db/DBWriteTransaction.h"
#include "core/db/DBOnlineQueueItem.h"
#include "core/db/DBUpdateFolderSettings.h"
#include "core/devices/Devices.h"
#include "core/devices/DevicesFormatChoice.h"
#include "core/library/DBForcedFile.h"
#include "core/library/DBMetadata.h"
#include "core/scan/ThreadProcessFileWork.h"
#include "core/scan/ThreadProcessFiles.h"
#include "kit/LogManager.h"

namespace {

constexpr size_t kMinLookupTitle = 5;  // a file name used as title needs more than 4 characters

// The file's creation (birth, else change) and modification times as local OLE dates.
bool FileTimes(const std::string& path, double& created, double& modified) {
  struct statx st{};
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME | STATX_CTIME, &st) != 0) return false;
  const auto& birth = (st.stx_mask & STATX_BTIME) ? st.stx_btime : st.stx_ctime;
  created = vxm::UnixToOle(static_cast<time_t>(birth.tv_sec));
  modified = vxm::UnixToOle(static_cast<time_t>(st.stx_mtime.tv_sec));
  return true;
}

// The date of a file whose own data gave a year (and perhaps a month) but no
// date: the first day of that year or month, not the file's day and time in
// another year. Without a year, the file's date.
double CreatedDate(int32_t year, int32_t month, double fileDate) {
  if (year <= 0) return fileDate;
  vxm::COleDateTime date;
  date.year = year;
  date.month = month >= 1 && month <= 12 ? month : 1;
  date.day = 1;
  double value = 0;
  return vxm::DateTimeToOle(date, value) ? value : fileDate;
}

}  // namespace

// A DVD-Video title keeps the title it was given when added (its disc's name),
// never its index or VOB file's name.
void CThreadProcessFile::FillTitleAndDates(SWork& work) {
  CDBItemFile& item = work.item;
  if (m_options.Setting9 & FOLDER_NO_METADATA_TITLE) item.Title = item.SortTitle = work.dvdTitle ? "" : work.name;
  FillDates(work);
}

// Dates the file gave no value for come from the file system, unless the
// library holds one already that nothing newly read replaces (a picture's own
// date, read when it was added).
void CThreadProcessFile::FillDates(SWork& work) {
  CDBItemFile& item = work.item;
  if (item.DateCreated.Value != 0 && item.DateModified.Value != 0) return;
  // The stored dates alone (the whole record would be read for them).
  double storedCreated = 0, storedModified = 0;
  const bool stored = work.db->GetFileDates(m_nItemID, storedCreated, storedModified);
  const bool needCreated =
      item.DateCreated.Value == 0 && !(stored && storedCreated != 0 && item.Year == 0 && item.Month == 0);
  const bool needModified = item.DateModified.Value == 0 && !(stored && storedModified != 0);
  double created = 0, modified = 0;
  if ((!needCreated && !needModified) || !FileTimes(work.path, created, modified)) return;
  if (needCreated) item.DateCreated.Value = CreatedDate(item.Year, item.Month, std::min(created, modified));
  if (needModified) item.DateModified.Value = modified;
  if (item.DateCreated.Value == 0) return;
  const vxm::COleDateTime date = vxm::OleToDateTime(item.DateCreated.Value);
  if (date.valid) {
    item.Year = date.year;
    item.Month = date.month;
  }
}

// A new thumbnail is stored, linked and replaces the old one in one
// transaction: none is left without its file when a write fails.
void CThreadProcessFile::StoreThumbnailAndLookups(SWork& work) {
  int64_t thumbnailId = 0;
  if (work.HasPicture() && work.mayStoreThumbnail) {
    const CDBStoreCheck check;
    CDBWriteTransaction transaction(work.db->Handle(), "thumbnail");
    thumbnailId = work.db->AddThumbnail(work.picture.get(), work.pictureSize, work.embedded ? 1 : 0);
    if (thumbnailId > 0) {
      work.db->SetItemThumbnail(m_nItemID, work.type, thumbnailId);
      if (work.replacedThumbnailId > 0 && work.replacedThumbnailId != thumbnailId)
        work.db->DeleteThumbnailIfUnused(work.replacedThumbnailId);
    }
    if (!check.Stored() || !transaction.IsOpen() || !transaction.Commit()) thumbnailId = 0;
  }
  const bool hadPicture = work.HasPicture();
  work.picture.reset();
  if (!hadPicture && work.type == 10 && m_options.Setting6 && (m_options.Setting9 & FOLDER_ONLINE_MUSIC))
    QueueOnlineMusicLookup(*work.helper, work.item);
  if (work.type == 11 && m_options.Setting6 && (m_options.Setting9 & FOLDER_ONLINE_VIDEO)) {
    std::string title = work.item.Title;
    if (title.empty() && vxm::Utf8Length(work.name) >= kMinLookupTitle) title = work.name;
    if (!title.empty()) QueueOnlineVideoLookup(*work.helper, title);
  }
  SetStatus(work.helper, 5, work.path, thumbnailId);
}

void CThreadProcessFile::QueueOnlineVideoLookup(CDBHelper& helper, const std::string& title) {
  CDBOnlineQueueItem lookup;
  lookup.FileID = m_nItemID;
  lookup.FileType = 11;
  lookup.OnlineSource = ONLINE_SOURCE_MOVIE_DB;
  lookup.FileTitle = title;
  lookup.ProcessingType = ONLINE_AFTER_PROCESSING;
  helper.AddItemToProcessed(lookup);
  m_owner.LookupQueued();
}

void CThreadProcessFile::QueueOnlineMusicLookup(CDBHelper& helper, const CDBItemFile& item) {
  CDBOnlineQueueItem lookup;
  lookup.FileID = m_nItemID;
  lookup.FileType = 10;
  lookup.OnlineSource = ONLINE_SOURCE_PRODUCT_ARTWORK;
  lookup.FileTitle = item.Title;
  if (!item.Artists.empty() && item.Artists.front()) lookup.FileArtist = item.Artists.front()->Data;
  lookup.FileAlbum = item.AlbumName;
  lookup.ProcessingType = ONLINE_AFTER_PROCESSING;
  helper.AddItemToProcessed(lookup);
  m_owner.LookupQueued();
}

// Devices set to convert automatically get a job for a file they cannot play as it is.
void CThreadProcessFile::QueueAutoTranscodes(SWork& work) {
  CDBConfig* config = CDBConfig::GetDB(m_bServer, false);
  if (!config || !config->IsOpen() || !m_pDevices) return;
  std::vector<std::unique_ptr<CDBDevice>> devices;
  config->GetAutoTranscodeDevices(devices);
  if (devices.empty()) return;
  std::unique_ptr<CDBItemFile> file;
  if (!work.db->GetItemFile(m_nItemID, file) || !file) return;
  for (const auto& device : devices) {
    if (!device) continue;
    if (!device->Definition) device->Definition = m_pDevices->GetDeviceDefinition(device->DeviceDefinition);
    CDevicesFormatChoice choice;
    CDBForcedFile forced;
    const CDBStream* video = nullptr;
    const CDBStream* audio = nullptr;
    const CDevicesFormat* native = nullptr;
    if (file->Type == 11)
      native = m_pDevices->FindNativeFormatVideo(*device, *file, video, audio, choice, forced, m_bServer);
    else if (file->Type == 10)
      native = m_pDevices->FindNativeFormatAudio(*device, *file, audio, choice, forced);
    else if (file->Type == 12)
      native = m_pDevices->FindNativeFormatImage(*device, *file, video, choice);
    if (!native) CDBFuncs::QueueAutoTranscode(*file, *device, forced, m_pScheduler, m_pDevices);
  }
}
