#include "core/scan/ThreadProcessFile.h"

#include <cerrno>
#include <cstring>
#include <mutex>

#include "common/PathUtils.h"
#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBHelper.h"
#include "core/db/DBStoreCheck.h"
#include "core/db/UnfinishedWork.h"
#include "core/info/DVD.h"
#include "core/info/FFmpegHelper.h"
#include "core/info/ImageHelper.h"
#include "core/scan/ThreadProcessFileWork.h"
#include "core/scan/ThreadProcessFiles.h"
#include "kit/LogManager.h"
#include "platform/DirectoryListing.h"

namespace {

enum EStatus { kWaiting = 0, kFinished = 5, kFailed = 6 };
constexpr int kSpecialDvdTitle = 12;

std::once_flag g_thumbnailSizeOnce;

// Hands the stop flag to the connection's ffmpeg helper for one file.
class CCancelScope {
public:
  CCancelScope(CFFmpegHelper* helper, const std::atomic<bool>& stop) : m_helper(helper) {
    if (m_helper) m_helper->SetCancelFlag(&stop);
  }
  ~CCancelScope() {
    if (m_helper) m_helper->SetCancelFlag(nullptr);
  }
  CCancelScope(const CCancelScope&) = delete;
  CCancelScope& operator=(const CCancelScope&) = delete;

private:
  CFFmpegHelper* m_helper;
};

// The name of the disc whose index file is at `ifo` (its folder's, not "VIDEO_TS").
std::string DiscName(const std::string& ifo) {
  CDVD::CDVD dvd;
  dvd.SetPath(vxm::FolderOf(ifo));
  return dvd.GetTitle();
}

}  // namespace

CThreadProcessFile::CThreadProcessFile(bool server, int64_t itemId, int status, CThreadProcessFiles& owner,
                                       const CDBItemToProcess& options, CTranscoder* scheduler, CDevices* devices,
                                       CStorageOutage::EStart start)
    : CThread(true), m_bServer(server), m_nItemID(itemId), m_owner(owner), m_nStatus(status), m_options(options),
      m_pScheduler(scheduler), m_pDevices(devices), m_start(start) {
  m_owner.AddFileThread(this);
}

// After a run this is the worker itself, whose connections go with it.
CThreadProcessFile::~CThreadProcessFile() {
  if (Id() == std::this_thread::get_id()) {
    CDB::CloseDB(false);
    CDBConfig::CloseDB(false);
    CDBHelper::CloseDB(false);
  }
  m_owner.RemoveFileThread(this);
}

int CThreadProcessFile::Start() {
  LOG_VXMM(LOG_FINEST, "Started file processing thread");
  std::call_once(g_thumbnailSizeOnce, [this] {
    if (CDBConfig* config = CDBConfig::GetDB(m_bServer, false); config && config->IsOpen())
      CImageHelper::SetThumbnailSize(config->GetThumbnailSize());
  });
  SetPriority(kNice);  // applied when the thread begins; ffmpeg runs inherit it
  const int result = CThread::Start();
  if (result != 0 && !SetStatus(CDBHelper::GetDB(m_bServer), kWaiting)) m_owner.KeepClosingWrite(m_nItemID, kWaiting);
  return result;
}

void CThreadProcessFile::Stop() {
  LOG_VXMM(LOG_FINEST, "Stopped file processing thread");
  m_bStop = true;
}

// The writes of the whole file are one unit of work: a file whose writes were
// not all stored (a full disk) waits again, to be done again once there is room.
void CThreadProcessFile::Run() {
  LOG_VXMM(LOG_FINEST, "Running file processing thread");
  const CDBQuietFailures quiet(m_start == CStorageOutage::EStart::kProbe);  // the outage is logged
  const CDBStoreCheck check;
  const int status = ProcessFile(m_nItemID);
  Close(status, check);
}

bool CThreadProcessFile::SetStatus(CDBHelper* helper, int status, const std::string& path, int64_t thumbnailId) {
  return helper && helper->IsOpen() && helper->SetFileProcessed(m_nItemID, path, thumbnailId, status);
}

// The row's last write: waiting again, failed, or deleted once the file is
// done. When it cannot be stored either it waits in the queue's memory, so
// that the row does not stay "in progress".
// A file that failed for a lock held too long only is done again soon; one
// that ran out of storage tells the queue's outage.
void CThreadProcessFile::Close(int status, const CDBStoreCheck& check) {
  using EResult = CStorageOutage::EResult;
  EResult result = status == CThreadProcessFiles::kDeleteRow ? EResult::kStored : EResult::kNothing;
  if (!check.Stored()) {
    if (status != kWaiting)
      LOG_VXMM(m_start == CStorageOutage::EStart::kProbe ? LOG_FINER : LOG_WARNING,
               "File not stored (disk full?), it is processed again later: %lld", static_cast<long long>(m_nItemID));
    status = kWaiting;
    result = check.OutOfStorage() ? EResult::kFailed : EResult::kNothing;
  }
  CDBHelper* helper = CDBHelper::GetDB(m_bServer);
  const CDBStoreCheck closing;
  const bool written = status == CThreadProcessFiles::kDeleteRow
                           ? helper && helper->IsOpen() && helper->DeleteProcessedFile(m_nItemID)
                           : SetStatus(helper, status);
  if (!written) {
    m_owner.KeepClosingWrite(m_nItemID, status);
    if (closing.OutOfStorage()) result = EResult::kFailed;
  } else if (status != kWaiting && !m_options.IsMaintain) {
    FinishWork();
  }
  m_owner.Outage().Ended(m_start, result);
}

// A new file's processing ends (done or failed) only once its row's last
// write is stored: until then the next start finds it again.
void CThreadProcessFile::FinishWork() {
  if (CDB* db = CDB::GetDB(m_bServer); db && db->IsOpen())
    CUnfinishedWork(*db).Finish(m_nItemID, CUnfinishedWork::EKind::kProcessing);
}

// The row's closing status: waiting, failed, or kDeleteRow when done.
int CThreadProcessFile::ProcessFile(int64_t itemId) {
  SWork work;
  work.probedTags = m_owner.TakeProbedTags(itemId);
  work.grabSource = m_owner.TakeGrabSource(itemId);
  work.helper = CDBHelper::GetDB(m_bServer);
  if (m_bStop) return kWaiting;
  work.db = CDB::GetDB(m_bServer);
  if (!work.db || !work.db->IsOpen() || !work.helper || !work.helper->IsOpen()) {
    LOG_VXMM(LOG_SEVERE, "File not found: %lld", static_cast<long long>(itemId));
    return kFailed;
  }
  if (!work.helper->GetFileToProcess(itemId, work.path, work.type, work.subtype, work.duration)) {
    LOG_VXMM(LOG_SEVERE, "File not found: %lld", static_cast<long long>(itemId));
    return kWaiting;
  }
  work.dvdTitle = CDBFuncs::GetSpecialFileType(work.path) == kSpecialDvdTitle;
  work.name = work.dvdTitle ? DiscName(work.path) : vxm::FileTitle(work.path);
  PrepareThumbnail(work);
  // A stop ends this file's ffmpeg runs; the file then waits for the next start.
  const CCancelScope cancelScope(work.db->FFmpeg(), m_bStop);
  LOG_VXMM(LOG_INFO, "Starting to process file: %s", work.path.c_str());
  // Only a file known to be gone may leave the library: a read error (a failing
  // disk, a dropped share) fails the row and keeps the file.
  const vxm::EPathState onDisk = vxm::PathState(work.path);
  if (onDisk == vxm::EPathState::kUnknown) {
    LOG_VXMM(LOG_SEVERE, "File cannot be read on disk (%s): %lld", std::strerror(errno),
             static_cast<long long>(itemId));
    return kFailed;
  }
  if (onDisk == vxm::EPathState::kGone) {
    LOG_VXMM(LOG_SEVERE, "File not found on disk: %lld", static_cast<long long>(itemId));
    if (!m_options.Setting2) return kFailed;
    SetStatus(work.helper, kFinished);
    work.db->DeleteFileFromDB(itemId);
    return CThreadProcessFiles::kDeleteRow;
  }
  if (!ReadByType(work)) return m_bStop ? kWaiting : kFailed;
  MakeThumbnail(work);
  if (m_bStop) return kWaiting;
  FillTitleAndDates(work);
  work.db->UpdateFileMetadata(itemId, work.item);
  StoreThumbnailAndLookups(work);
  if (!m_options.IsMaintain) QueueAutoTranscodes(work);
  LOG_VXMM(LOG_INFO, "Finished processing file: %s", work.path.c_str());
  return CThreadProcessFiles::kDeleteRow;
}

// A re-read file may get a thumbnail when it has none, or with the reload
// option (the old one goes only once a new one is stored); a new file with the
// thumbnail option, a new picture always. A new file that has one already was
// processed before without its row going (a failed write, a killed program):
// the new one replaces it.
bool CThreadProcessFile::PrepareThumbnail(SWork& work) {
  const int64_t current = work.db->GetFileThumbnailID(m_nItemID);
  if (m_options.IsMaintain) {
    work.mayStoreThumbnail = current <= 0 || m_options.Setting4;
    if (current > 0 && m_options.Setting4) work.replacedThumbnailId = current;
  } else {
    work.mayStoreThumbnail = m_options.Setting7 || work.type == 12;
    if (current > 0) work.replacedThumbnailId = current;
  }
  return work.mayStoreThumbnail;
}
