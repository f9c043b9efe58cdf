#include "core/scan/ThreadProcessFile.h"

#include <cerrno>
#include <cstring>
#include <mutex>

#include "common/PathUtils.h"
#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBHelper.h"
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
                                       const CDBItemToProcess& options, CTranscoder* scheduler, CDevices* devices)
    : CThread(true), m_bServer(server), m_nItemID(itemId), m_owner(owner), m_nStatus(status), m_options(options),
      m_pScheduler(scheduler), m_pDevices(devices) {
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
  if (result != 0) SetStatus(CDBHelper::GetDB(m_bServer), kWaiting);
  return result;
}

void CThreadProcessFile::Stop() {
  LOG_VXMM(LOG_FINEST, "Stopped file processing thread");
  m_bStop = true;
}

void CThreadProcessFile::Run() {
  LOG_VXMM(LOG_FINEST, "Running file processing thread");
  ProcessFile(m_nItemID);
}

void CThreadProcessFile::SetStatus(CDBHelper* helper, int status, const std::string& path, int64_t thumbnailId) {
  if (helper && helper->IsOpen()) helper->SetFileProcessed(m_nItemID, path, thumbnailId, status);
}

void CThreadProcessFile::ProcessFile(int64_t itemId) {
  SWork work;
  work.probedTags = m_owner.TakeProbedTags(itemId);
  work.helper = CDBHelper::GetDB(m_bServer);
  if (m_bStop) return SetStatus(work.helper, kWaiting);
  work.db = CDB::GetDB(m_bServer);
  if (!work.db || !work.db->IsOpen() || !work.helper || !work.helper->IsOpen()) {
    LOG_VXMM(LOG_SEVERE, "File not found: %lld", static_cast<long long>(itemId));
    return SetStatus(work.helper, kFailed);
  }
  if (!work.helper->GetFileToProcess(itemId, work.path, work.type, work.subtype, work.duration)) {
    LOG_VXMM(LOG_SEVERE, "File not found: %lld", static_cast<long long>(itemId));
    return SetStatus(work.helper, kWaiting);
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
    return SetStatus(work.helper, kFailed);
  }
  if (onDisk == vxm::EPathState::kGone) {
    LOG_VXMM(LOG_SEVERE, "File not found on disk: %lld", static_cast<long long>(itemId));
    if (!m_options.Setting2) return SetStatus(work.helper, kFailed);
    SetStatus(work.helper, kFinished);
    work.db->DeleteFileFromDB(itemId);
    work.helper->DeleteProcessedFile(itemId);
    return;
  }
  if (!ReadByType(work)) return SetStatus(work.helper, m_bStop ? kWaiting : kFailed);
  MakeThumbnail(work);
  if (m_bStop) return SetStatus(work.helper, kWaiting);
  FillTitleAndDates(work);
  work.db->UpdateFileMetadata(itemId, work.item);
  StoreThumbnailAndLookups(work);
  if (!m_options.IsMaintain) QueueAutoTranscodes(work);
  LOG_VXMM(LOG_INFO, "Finished processing file: %s", work.path.c_str());
  work.helper->DeleteProcessedFile(itemId);
}

// A re-read file may get a thumbnail when it has none, or with the reload
// option (the old one goes only once a new one is stored); a new file with the
// thumbnail option, a new picture always.
bool CThreadProcessFile::PrepareThumbnail(SWork& work) {
  if (m_options.IsMaintain) {
    const int64_t current = work.db->GetFileThumbnailID(m_nItemID);
    work.mayStoreThumbnail = current <= 0 || m_options.Setting4;
    if (current > 0 && m_options.Setting4) work.replacedThumbnailId = current;
  } else {
    work.mayStoreThumbnail = m_options.Setting7 || work.type == 12;
  }
  return work.mayStoreThumbnail;
}
