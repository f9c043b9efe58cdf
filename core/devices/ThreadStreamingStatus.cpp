#include "core/devices/ThreadStreamingStatus.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBHelper.h"
#include "core/db/DBStreaming.h"
#include "core/db/DBThreadGuard.h"
#include "core/db/DBTranscoding.h"
#include "core/db/DBWriteTransaction.h"
#include "kit/LogManager.h"

namespace {

constexpr int kTypePicture = 12;
constexpr int kTypeConvertedPicture = 42;
constexpr int kTypeOnlineUrl = 50;
constexpr int kTypeCapture = 60;
constexpr int kOnlineSilenceSeconds = 15;
constexpr int kCaptureSilenceSeconds = 45;
constexpr int kMaxPlayedPercent = 95;
constexpr int kFoldersChanged = 7;

// Whole seconds from the OLE date `then` to `now`, rounded.
int64_t SecondsSince(double now, double then) { return std::llround((now - then) * 86400.0); }

}  // namespace

CThreadStreamingStatus::CThreadStreamingStatus(bool server, Trigger trigger)
    : m_server(server), m_trigger(std::move(trigger)) {}

CThreadStreamingStatus::~CThreadStreamingStatus() { StopAndWait(); }

int CThreadStreamingStatus::Start() {
  LOG_VXMM(LOG_FINEST, "Started streaming status thread");
  return CThread::Start();
}

void CThreadStreamingStatus::StopAndWait() {
  LOG_VXMM(LOG_FINEST, "Stopped streaming status thread");
  StopAndJoin();
}

void CThreadStreamingStatus::LoadPlayedPercent() {
  CDBConfig* config = CDBConfig::GetDB(m_server, false);
  if (config && config->IsOpen()) m_playedPercent = std::min(config->GetPlayCountPercent(), kMaxPlayedPercent);
}

void CThreadStreamingStatus::Run() {
  LOG_VXMM(LOG_FINEST, "Running streaming status thread");
  LoadPlayedPercent();
  for (bool busy = true; !IsQuitting();) {  // the first pass comes one period after the start
    CDBThreadGuard::GiveBack();  // no connection held between two looks
    WaitForTurn(busy, kPeriod);
    if (IsQuitting()) break;
    busy = ProcessStreamings();
  }
  LOG_VXMM(LOG_FINEST, "Streaming status thread signalled to quit");
}

bool CThreadStreamingStatus::ProcessStreamings() {
  CDB* db = CDB::GetDB(m_server);
  CDBHelper* helper = CDBHelper::GetDB(m_server);
  if (!db || !db->IsOpen() || !helper || !helper->IsOpen()) return true;  // looked at again on the period
  SMainWrites main;
  if (helper->HasStreaming(false) && !ProcessRows(*helper, main)) return true;
  ApplyMainWrites(*db, *helper, main);
  return helper->HasStreaming(false) || !m_unstored.plays.empty() || !m_unstored.forcedChoices.empty();
}

// The rows in one helper transaction; false when it did not commit (the
// next pass decides again).
bool CThreadStreamingStatus::ProcessRows(CDBHelper& helper, SMainWrites& main) {
  CDBWriteTransaction pass(helper.Handle(), "streamingpass");
  if (!pass.IsOpen()) return false;
  helper.SetStreamingProcessing(true);
  std::vector<std::unique_ptr<CDBStreaming>> rows;
  if (helper.GetStreamings(rows) > 0) {
    const double now = helper.Now();
    for (const auto& row : rows) ProcessRow(helper, *row, now, main);
  }
  helper.SetStreamingProcessing(false);
  return pass.Commit();
}

void CThreadStreamingStatus::ProcessRow(CDBHelper& helper, const CDBStreaming& row, double now, SMainWrites& main) {
  if (row.FileType == kTypePicture || row.FileType == kTypeConvertedPicture) {
    helper.DeleteStreaming(row.ID);
    main.plays.push_back(row.FileID);
    return;
  }
  const int64_t idle = SecondsSince(now, row.LastSent.Value);
  if (row.FileType == kTypeOnlineUrl || row.FileType == kTypeCapture) {
    if (idle < row.StatusSeconds) {
      if (!row.Visible) helper.SetStreamingVisible(row.ID, true);
      return;
    }
    helper.SetStreamingVisible(row.ID, false);
    if (idle < (row.FileType == kTypeOnlineUrl ? kOnlineSilenceSeconds : kCaptureSilenceSeconds)) return;
    helper.DeleteStreaming(row.ID);
    helper.SetTranscodingStatus(row.TranscodingID, TRANSCODING_DELETING);
    main.forcedChoices.emplace_back(row.FileID, row.DeviceID);
    return;
  }
  const int64_t duration = row.FileDuration / 1000000;
  const int64_t elapsed = SecondsSince(now, row.StartTime.Value);
  if (!row.PlayCountSet && row.TotalBytes > 0 && row.CurrentByte >= row.TotalBytes * 50 / 100 &&
      (duration < 1 || elapsed >= m_playedPercent * duration / 100)) {
    helper.SetStreamingPlayCountSet(row.ID);
    main.plays.push_back(row.FileID);
  }
  if (elapsed >= duration)
    helper.DeleteStreaming(row.ID);
  else if (elapsed >= row.StatusSeconds && (row.CurrentByte >= row.TotalBytes || idle >= row.StatusSeconds))
    helper.SetStreamingVisible(row.ID, false);
}

// The counts and choices in one main transaction; then the update ids of the
// folders that hold the counted files, so devices show the new counts. What
// could not be stored is tried again with the next pass.
void CThreadStreamingStatus::ApplyMainWrites(CDB& db, CDBHelper& helper, const SMainWrites& main) {
  m_unstored.plays.insert(m_unstored.plays.end(), main.plays.begin(), main.plays.end());
  m_unstored.forcedChoices.insert(m_unstored.forcedChoices.end(), main.forcedChoices.begin(),
                                  main.forcedChoices.end());
  if (m_unstored.plays.empty() && m_unstored.forcedChoices.empty()) return;
  std::vector<int64_t> folders;
  {
    CDBWriteTransaction transaction(db.Handle(), "streamingcounts");
    if (transaction.IsOpen()) {
      for (const int64_t fileId : m_unstored.plays) {
        db.IncrementPlayCount(fileId);
        db.GetFileFolders(fileId, folders);
      }
      for (const auto& [fileId, deviceId] : m_unstored.forcedChoices) db.DeleteForcedFileDevice(fileId, deviceId);
    }
    if (!transaction.IsOpen() || !transaction.Commit()) {
      LOG_VXMM(LOG_WARNING, "Play counts of %zu files not stored yet", m_unstored.plays.size());
      if (m_unstored.plays.size() + m_unstored.forcedChoices.size() > kMaxUnstored) m_unstored = {};
      return;
    }
  }
  m_unstored = {};
  bool queued = false;
  for (const int64_t folder : folders) {
    if (folder <= 0) continue;
    helper.AddUpdateID(folder);
    queued = true;
  }
  if (queued && m_trigger) m_trigger(kFoldersChanged);
}
