/*
 * Schedules the conversion jobs: it starts queued ones, decides which may run beside a favoured
 * one, and carries out the requests that other code leaves as a status in the Transcoding rows. A
 * pass reads the rows, then calls StartQueued or Arbitrate, and ActOnRequests last. m_passLock
 * keeps passes apart; m_listLock guards the job list and the slot counts and is held while a job
 * is used, since jobs leave the list and delete themselves on their own threads. Where both are
 * needed, m_passLock is taken first.
 */
#include "core/devices/ThreadTranscoders.h"

#include <unistd.h>

#include <algorithm>
#include <thread>

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBDevice.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBHelper.h"
#include "core/db/DBThreadGuard.h"
#include "core/db/DBTranscoding.h"
#include "core/devices/Devices.h"
#include "core/devices/ThreadTranscoder.h"
#include "core/devices/Transcoder.h"
#include "core/info/ImageHelper.h"
#include "core/library/DBForcedFile.h"
#include "kit/LogManager.h"

namespace {

constexpr int kTypeAudio = 10;
constexpr int kTypeVideo = 11;
constexpr int kTypeImage = 12;
constexpr int kTypeOnlineUrl = 50;
constexpr int kTypeCapture = 60;
constexpr int kSubtypeOnlineAudio = 18;

// Audio, online-URL and capture jobs keep running beside the favoured job.
bool NeverSuspended(const CDBTranscoding* row) {
  // A null row gives false, so a job whose row is gone can be suspended.
  return row && (row->FileType == kTypeAudio || row->FileType == kTypeOnlineUrl || row->FileType == kTypeCapture);
}

// The pointer belongs to `rows` and is valid as long as that list is unchanged.
const CDBTranscoding* FindRow(const std::vector<std::unique_ptr<CDBTranscoding>>& rows, int64_t id) {
  for (const auto& row : rows)
    if (row->ID == id) return row.get();
  return nullptr;
}

// Rebuilds the choice a row was queued with. The stored choice of the file and device is loaded
// first and the row's values are laid over it, so the fields not set below keep what was stored.
CDBForcedFile ChoiceOfRow(const CDBTranscoding& row, bool server) {
  CDBForcedFile c;
  c.FileID = row.FileID;
  c.DeviceID = row.DeviceID;
  CDB* db = CDB::GetDB(server);
  if (db && db->IsOpen()) db->GetForcedFile(c);
  c.ContainerID = row.ContainerID;
  c.VideoCodecID = row.VideoCodecID;
  c.AudioCodecID = row.AudioCodecID;
  c.SubtitleCodecID = row.SubtitleCodecName;
  c.VideoIndex = row.VideoStreamID;
  c.AudioIndex = row.AudioStreamID;
  c.SubtitleIndex = row.SubtitleStreamID;
  c.AudioSync = row.AudioSync;
  c.Retranscode = row.OverwriteExisting;
  c.AspectRatio = row.AspectRatio;
  c.Upscale = row.Upscale;
  c.FrameRate = row.FrameRate;
  c.DeviceSystem = row.DeviceSystem;
  c.IsRemuxing = !row.IsRemuxing;
  c.QueueOnly = false;
  return c;
}

}  // namespace

// sysconf gives -1 when the count is unknown; the lower bound turns that into one slot.
CThreadTranscoders::CThreadTranscoders(bool server, CDevices* devices)
    : m_server(server), m_devices(devices), m_slotLimit(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN))) {}

CThreadTranscoders::~CThreadTranscoders() {
  StopAndWait();
  if (TranscoderCount() > 0) StopTranscoderThreads();  // jobs of passes run without the thread
}

int CThreadTranscoders::Start() {
  LOG_VXMM(LOG_FINEST, "Started transcoders thread");
  CDBConfig* config = CDBConfig::GetDB(m_server, false);
  if (config && config->IsOpen()) CImageHelper::SetThumbnailSize(config->GetThumbnailSize());
  return CThread::Start();
}

void CThreadTranscoders::StopAndWait() {
  LOG_VXMM(LOG_FINEST, "Stopped transcoders thread");
  SignalStop();
  StopAndJoin();
}

void CThreadTranscoders::SignalStop() {
  // Waits for a pass under way, so that the stop is not raised in the middle of one.
  std::lock_guard<std::mutex> guard(m_passLock);
  CThread::Stop();
}

void CThreadTranscoders::Run() {
  LOG_VXMM(LOG_FINEST, "Running transcoders thread");
  for (bool busy = true; !IsQuitting();) {  // the first pass comes one period after the start
    CDBThreadGuard::GiveBack();  // no connection held between two looks
    WaitForTurn(busy, kPeriod);
    if (IsQuitting()) break;
    busy = ProcessTranscodings();
  }
  // Jobs run on detached threads that nobody joins, so they are asked to stop before this thread
  // ends.
  StopTranscoderThreads();
  LOG_VXMM(LOG_FINEST, "Transcoder thread after stopping child transcoder threads");
}

bool CThreadTranscoders::InsideWindow() {
  double from = 0, to = 0;
  CDBConfig* config = CDBConfig::GetDB(m_server, false);
  if (config && config->IsOpen()) config->GetTranscodingHours(from, to);
  // A zero on either side means no window, and so does a configuration that is not open. With
  // 22:00 to 06:00, 23:30 and 05:00 are inside and 12:00 is not.
  if (from == 0 || to == 0) return true;
  // A window whose end lies before its start passes midnight (by hour and minute).
  return CDBFuncs::IsInDailyWindow(from, to, m_clock ? m_clock() : CDBFuncs::LocalNow());
}

bool CThreadTranscoders::ProcessTranscodings() {
  std::lock_guard<std::mutex> guard(m_passLock);
  CDBHelper* helper = CDBHelper::GetDB(m_server);
  if (!helper || !helper->IsOpen()) return true;  // looked at again on the period
  JobList rows;
  helper->GetTranscodings(rows, false);
  // StartQueued fills `rows` with the queued jobs, so ActOnRequests sees those in the same pass.
  if (rows.empty())
    StartQueued(*helper, rows);
  else
    Arbitrate(*helper, rows);
  ActOnRequests(*helper, rows);
  // True keeps the thread on its period; false lets it sleep until woken. The helper is asked
  // again because `rows` is a copy from before this pass's changes and stays empty while the
  // window is closed.
  return !rows.empty() || TranscoderCount() > 0 || helper->HasTranscoding();
}

// At most one queued job starts per pass, and only while no job is active.
void CThreadTranscoders::StartQueued(CDBHelper& helper, JobList& rows) {
  // The window holds back queued jobs alone; a request to resume is served at any hour.
  if (!InsideWindow()) return;
  helper.GetTranscodings(rows, true);
  if (rows.empty()) return;
  const int64_t next = helper.GetNextQueuedTranscoding();
  if (next > 0) StartTranscoder(next, helper);
}

// Picks the job to favour when nothing was streamed: the earliest started one of server origin
// that may be suspended. If that row has no job here the answer is 0, not the next oldest. On
// equal start times the first in the list wins.
int64_t CThreadTranscoders::FindOldestServerTranscoder(const JobList& active) {
  const CDBTranscoding* oldest = nullptr;
  for (const auto& row : active)
    if (row->Origin == CDBHelper::kOriginServer && !NeverSuspended(row.get()) &&
        (!oldest || row->StartTime.Value < oldest->StartTime.Value))
      oldest = row.get();
  if (!oldest) return 0;
  std::lock_guard<std::mutex> guard(m_listLock);
  return FindLocked(oldest->ID) ? oldest->ID : 0;
}

// Lets the favoured job run and suspends the rest. With video jobs 5 and 7 and audio job 9, and 5
// favoured, 5 is resumed if it was suspended, 7 is suspended and 9 runs on.
void CThreadTranscoders::Arbitrate(CDBHelper& helper, const JobList& active) {
  int64_t favoured = helper.GetLastStreamedTranscoding();
  if (favoured <= 0) favoured = FindOldestServerTranscoder(active);
  // Taken only now: FindOldestServerTranscoder locks the same mutex, which is not recursive.
  std::lock_guard<std::mutex> guard(m_listLock);
  for (CThreadTranscoder* job : m_jobs) {
    const CDBTranscoding* row = FindRow(active, job->JobId());
    if (row && row->Status == TRANSCODING_DELETING) {
      if (job->IsSuspended()) job->Resume();
      // Before RequestStop, because the job may act on the stop at once and then reads this flag
      // to decide about its choice.
      job->KeepChoice();
      job->RequestStop();
    } else if (favoured <= 0) {
      // With no job to favour, running jobs run on and suspended ones stay suspended.
      continue;
    } else if (job->JobId() == favoured) {
      // The row changes only if the child really continued, so its status does not claim a
      // conversion that stands still.
      if (job->IsSuspended() && job->Resume() >= 0) helper.SetTranscodingStatus(job->JobId(), TRANSCODING_CONVERTING);
    } else if (!job->IsSuspended() && !NeverSuspended(row)) {
      job->Suspend();
      helper.SetTranscodingStatus(job->JobId(), TRANSCODING_SUSPENDED);
    }
  }
}

// Makes no exception for audio, online-URL or capture jobs, unlike Arbitrate: the caller wants a
// single job to go on.
void CThreadTranscoders::SuspendTranscoders(CDBHelper& helper) {
  std::lock_guard<std::mutex> guard(m_listLock);
  for (CThreadTranscoder* job : m_jobs) {
    if (job->IsSuspended()) continue;
    job->Suspend();
    helper.SetTranscodingStatus(job->JobId(), TRANSCODING_SUSPENDED);
  }
}

void CThreadTranscoders::ActOnRequests(CDBHelper& helper, const JobList& rows) {
  for (const auto& row : rows) {
    if (row->Status == TRANSCODING_DELETING) {
      // Arbitrate has already asked a running job of this row to stop. The job read its output
      // path at its start and can clean up without the row.
      helper.DeleteTranscoding(row->ID);
    } else if (row->Status == TRANSCODING_RESUMING) {
      // Suspends the requested job as well if it was running; the next step continues it. With
      // jobs 4 and 6 and a request for 6, both stand still and then 6 goes on.
      SuspendTranscoders(helper);
      // True when the job exists, even if it could not be resumed, so that no second job is
      // started for it.
      const bool running = WithTranscoder(row->ID, [&](CThreadTranscoder& job) {
        if (job.IsSuspended() && job.Resume() >= 0) helper.SetTranscodingStatus(row->ID, TRANSCODING_CONVERTING);
      });
      // Started outside the lock: a new job thread adds itself to the list.
      if (!running) StartTranscoder(row->ID, helper);
    } else if (row->Status == TRANSCODING_SUSPENDED) {
      WithTranscoder(row->ID, [](CThreadTranscoder& job) {
        if (!job.IsSuspended()) job.Suspend();
      });
    }
  }
}

// Turns a row into a running job: the row gives the choice, the file's type selects the format
// search, and CTranscoder does the rest. Call it without m_listLock, which a new job needs to add
// itself.
void CThreadTranscoders::StartTranscoder(int64_t jobId, CDBHelper& helper) {
  std::unique_ptr<CDBTranscoding> row;
  helper.GetTranscoding(jobId, row);
  if (!row) return;
  // Removed before the lookups, so that a row whose device or file no longer exists is not tried
  // again in later passes.
  helper.DeleteTranscoding(jobId);
  CDBForcedFile choice = ChoiceOfRow(*row, m_server);
  // A null m_devices also ends in the return below, so the later uses of the pointer need no
  // check.
  std::unique_ptr<CDBDevice> device = m_devices ? m_devices->GetDeviceDB(row->DeviceID) : nullptr;
  if (!device) {
    LOG_VXMM(LOG_SEVERE, "Device not found in DB with ID: %lld", static_cast<long long>(row->DeviceID));
    return;
  }
  CDB* db = CDB::GetDB(m_server);
  std::unique_ptr<CDBItemFile> item;
  if (!db || !db->IsOpen() || !db->GetItemFile(row->FileID, item) || !item) return;
  CDevicesFormatChoice target;
  const CDevicesFormat* format = nullptr;
  int kind = 0;
  if (item->Type == kTypeVideo || item->Type == kTypeCapture) {
    format = m_devices->FindTranscodingFormatVideo(*device, *item, target, choice, m_server, false);
    kind = CTranscoder::kKindVideo;
  } else if (item->Type == kTypeImage) {
    format = m_devices->FindTranscodingFormatImage(*device, *item, target, false, choice, false);
    // An online URL is converted here only if its subtype says audio.
    kind = CTranscoder::kKindImage;
  } else if (item->Type == kTypeAudio || (item->Type == kTypeOnlineUrl && item->Subtype == kSubtypeOnlineAudio)) {
    format = m_devices->FindTranscodingFormatAudio(*device, *item, target, choice, false);
    kind = CTranscoder::kKindAudio;
  } else {
    LOG_VXMM(LOG_SEVERE, "Item type unknown: %d", item->Type);
  }
  CTranscoder(m_server, this).GetFilePath(*item, kind, *device, *m_devices, format, target, true, choice);
}

// Asks the jobs to stop and waits for the list to empty, for at most kStopAttempts rounds of 50
// ms. Each round goes through the list again, since a job may have been added in between.
void CThreadTranscoders::StopTranscoderThreads() {
  LOG_VXMM(LOG_FINEST, "Starting to stop transcoder threads");
  for (int attempt = 1; TranscoderCount() > 0 && attempt <= kStopAttempts; ++attempt) {
    {
      std::lock_guard<std::mutex> guard(m_listLock);
      for (CThreadTranscoder* job : m_jobs) {
        // A suspended child has to run again before it can end.
        if (job->IsSuspended()) job->Resume();
        if (!job->IsStopping()) {
          job->KeepChoice();
          job->RequestStop();
        }
      }
    }
    // The list lock is free during the pause; jobs need it to remove themselves.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    LOG_VXMM(LOG_FINEST, "Attempt to stop transcoder threads: %d", attempt);
  }
  LOG_VXMM(LOG_FINEST, "Ended stopping transcoder threads");
}

void CThreadTranscoders::AddTranscoder(CThreadTranscoder* job) {
  {
    std::lock_guard<std::mutex> guard(m_listLock);
    m_jobs.push_back(job);
  }
  // Outside the lock, so that the woken thread and the callback can use the list. The wake is
  // needed because a job can also be started by a request while this thread sleeps.
  WakeIfIdle();
  if (m_jobStarted) m_jobStarted();
}

void CThreadTranscoders::RemoveTranscoder(CThreadTranscoder* job) {
  std::lock_guard<std::mutex> guard(m_listLock);
  m_jobs.erase(std::remove(m_jobs.begin(), m_jobs.end(), job), m_jobs.end());
}

// The caller holds m_listLock and must keep it for as long as it uses the job.
CThreadTranscoder* CThreadTranscoders::FindLocked(int64_t jobId) const {
  for (CThreadTranscoder* job : m_jobs)
    if (job->JobId() == jobId) return job;
  return nullptr;
}

// A job thread removes itself (under the lock) before it is freed, so one
// found here stays alive until the lock is released.
bool CThreadTranscoders::WithTranscoder(int64_t jobId, const std::function<void(CThreadTranscoder&)>& act) {
  // `act` runs under the lock, so it must not call methods of this class that take m_listLock.
  std::lock_guard<std::mutex> guard(m_listLock);
  CThreadTranscoder* job = FindLocked(jobId);
  if (job) act(*job);
  return job != nullptr;
}

size_t CThreadTranscoders::TranscoderCount() {
  std::lock_guard<std::mutex> guard(m_listLock);
  return m_jobs.size();
}

// Gives a slot, or an empty one when the limit or the client's share is used up. With a limit of 4
// one client gets at most 3, which leaves one for others; with a limit of 1 the share is 1. An
// empty client name is bound by the overall limit alone.
CThreadTranscoders::CSlot CThreadTranscoders::ReserveSlot(const std::string& client) {
  std::lock_guard<std::mutex> guard(m_listLock);
  if (m_slotsTaken >= m_slotLimit) return CSlot();
  if (!client.empty()) {
    const int share = m_slotLimit > 1 ? m_slotLimit - 1 : 1;
    // Creates the entry at 0 for a new client. As the share is at least 1, a refusal cannot leave
    // an entry at 0 behind.
    int& held = m_clientSlots[client];
    if (held >= share) return CSlot();
    ++held;
  }
  ++m_slotsTaken;
  return CSlot(this, client);
}

void CThreadTranscoders::CSlot::Release() {
  // An empty or already released slot has no owner, so a repeated call does not count down twice.
  if (!m_owner) return;
  std::lock_guard<std::mutex> guard(m_owner->m_listLock);
  --m_owner->m_slotsTaken;
  // Entries are erased when they reach 0, so the map does not grow with clients that have left. A
  // slot without a client name has no entry.
  if (auto held = m_owner->m_clientSlots.find(m_client); held != m_owner->m_clientSlots.end() && --held->second <= 0)
    m_owner->m_clientSlots.erase(held);
  m_owner = nullptr;
}

int CThreadTranscoders::SlotsTaken() {
  std::lock_guard<std::mutex> guard(m_listLock);
  return m_slotsTaken;
}

int CThreadTranscoders::SlotLimit() {
  std::lock_guard<std::mutex> guard(m_listLock);
  return m_slotLimit;
}

void CThreadTranscoders::SetSlotLimit(int limit) {
  std::lock_guard<std::mutex> guard(m_listLock);
  // Slots already given stay valid under a lower limit; new ones are refused until enough have
  // been released.
  m_slotLimit = std::max(1, limit);
}
