/*
 * A thread that looks at the streaming rows on a fixed period and decides which have been played,
 * which are still shown and which are over. ProcessStreamings runs a pass through ProcessRows,
 * which hands the rows one by one to ProcessRow. Row changes go straight into the helper
 * transaction, while changes for the main database are gathered in SMainWrites and stored by
 * StoreMainWrites. m_counted carries over the rows whose plays are stored but whose helper changes
 * were lost.
 */
#include "core/devices/ThreadStreamingStatus.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBHelper.h"
#include "core/db/DBStoreCheck.h"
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
  // Without an open configuration the earlier value stays, 30 at first. The cap keeps a setting of
  // 100 from asking for the full duration, when the row is about to be deleted.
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
  if (!helper->HasStreaming(false)) return false;
  // The first call, without the main database, finds out whether it is needed. If so, its helper
  // changes are rolled back and the second call decides afresh from the rows as they are then.
  SMainWrites main;
  // Most passes write the helper alone; one with main writes is made again with both.
  if (ProcessRows(*helper, nullptr, main) && !main.Empty()) ProcessRows(*helper, db, main);
  return helper->HasStreaming(false);
}

bool CThreadStreamingStatus::ProcessRows(CDBHelper& helper, CDB* db, SMainWrites& main) {
  // Declared ahead of the helper's transaction so that it is begun first and, on an early return,
  // ends last.
  std::optional<CDBWriteTransaction> library;
  if (db) {
    library.emplace(db->Handle(), "streamingcounts");
    if (!library->IsOpen()) return false;  // the rows wait for the next pass
  }
  CDBWriteTransaction pass(helper.Handle(), "streamingpass");
  if (!pass.IsOpen()) return false;
  // The second call gets the list filled by the first; without this reset its plays would be
  // stored twice.
  main = {};
  helper.SetStreamingProcessing(true);
  std::vector<std::unique_ptr<CDBStreaming>> rows;
  if (helper.GetStreamings(rows) > 0) {
    // One time for the whole pass, so that the rows are judged against the same moment.
    const double now = helper.Now();
    for (const auto& row : rows) ProcessRow(helper, *row, now, main);
  }
  helper.SetStreamingProcessing(false);
  if (!db && !main.Empty()) return true;  // rolled back
  std::vector<int64_t> folders;
  // Commit is reached only if the counts were stored. On failure both transactions are left
  // uncommitted and the rows come up again.
  if (db && !(StoreMainWrites(*db, main, folders) && library->Commit())) {
    LOG_VXMM(LOG_WARNING, "Play counts of %zu files not stored yet; their streams wait for the next pass",
             main.plays.size());
    return false;
  }
  const bool passed = pass.Commit();
  // The library has the plays of a pass whose rows stay unchanged: they are not counted again.
  if (passed)
    m_counted.clear();
  else
    m_counted.insert(m_counted.end(), main.playedRows.begin(), main.playedRows.end());
  // Runs even if the helper's commit failed, because the new counts are already in the main
  // database. Without `db` the list is empty and nothing is announced.
  AnnounceFolders(helper, folders);
  return passed;
}

void CThreadStreamingStatus::ProcessRow(CDBHelper& helper, const CDBStreaming& row, double now, SMainWrites& main) {
  // Notes a play unless an earlier pass has stored it. If row 8 was counted but its helper commit
  // failed, 8 is in m_counted and the repeated pass changes the row without a second play.
  const auto played = [&] {
    if (std::find(m_counted.begin(), m_counted.end(), row.ID) != m_counted.end()) return;
    main.plays.push_back(row.FileID);
    main.playedRows.push_back(row.ID);
  };
  // A picture has no playing time to wait for: it counts as soon as its row is seen, and the row
  // goes.
  if (row.FileType == kTypePicture || row.FileType == kTypeConvertedPicture) {
    helper.DeleteStreaming(row.ID);
    played();
    return;
  }
  const int64_t idle = SecondsSince(now, row.LastSent.Value);
  if (row.FileType == kTypeOnlineUrl || row.FileType == kTypeCapture) {
    // Data went out recently, so the stream is live; the row is written only if it was hidden.
    if (idle < row.StatusSeconds) {
      if (!row.Visible) helper.SetStreamingVisible(row.ID, true);
      return;
    }
    helper.SetStreamingVisible(row.ID, false);
    // Hidden first, removed later. With StatusSeconds at 10, an online URL silent for 12 s is
    // hidden and at 15 s it is deleted; a capture stays hidden until 45 s.
    if (idle < (row.FileType == kTypeOnlineUrl ? kOnlineSilenceSeconds : kCaptureSilenceSeconds)) return;
    helper.DeleteStreaming(row.ID);
    // The conversion is not stopped here: CThreadTranscoders finds this status in its own pass and
    // stops the job.
    helper.SetTranscodingStatus(row.TranscodingID, TRANSCODING_DELETING);
    main.forcedChoices.emplace_back(row.FileID, row.DeviceID);
    return;
  }
  const int64_t duration = row.FileDuration / 1000000;
  const int64_t elapsed = SecondsSince(now, row.StartTime.Value);
  // A play needs half of the bytes and the played percent of the time. At 30 percent, a file of
  // 1000 s and 200 bytes counts from 300 s on, once byte 100 is reached. With a duration under one
  // second the bytes alone decide. PlayCountSet keeps later passes from counting the row again.
  if (!row.PlayCountSet && row.TotalBytes > 0 && row.CurrentByte >= row.TotalBytes * 50 / 100 &&
      (duration < 1 || elapsed >= m_playedPercent * duration / 100)) {
    helper.SetStreamingPlayCountSet(row.ID);
    played();
  }
  // Comes after the count, so a row that meets both conditions in one pass is counted before it is
  // deleted.
  if (elapsed >= duration)
    helper.DeleteStreaming(row.ID);
  else if (elapsed >= row.StatusSeconds && (row.CurrentByte >= row.TotalBytes || idle >= row.StatusSeconds))
    helper.SetStreamingVisible(row.ID, false);
}

// The counts and choices in the main database's open transaction.
bool CThreadStreamingStatus::StoreMainWrites(CDB& db, const SMainWrites& main, std::vector<int64_t>& folders) {
  // Set up before the first write and asked after the last, so that one answer covers the calls
  // between, whose own results are not looked at.
  const CDBStoreCheck check;
  for (const int64_t fileId : main.plays) {
    db.IncrementPlayCount(fileId);
    db.GetFileFolders(fileId, folders);
  }
  for (const auto& [fileId, deviceId] : main.forcedChoices) db.DeleteForcedFileDevice(fileId, deviceId);
  return check.Stored();
}

// The update ids of the folders that hold the counted files, so devices show the new counts.
void CThreadStreamingStatus::AnnounceFolders(CDBHelper& helper, const std::vector<int64_t>& folders) {
  bool queued = false;
  for (const int64_t folder : folders) {
    if (folder <= 0) continue;
    helper.AddUpdateID(folder);
    queued = true;
  }
  // One signal for the pass, however many folders changed, and after their update ids are written.
  if (queued && m_trigger) m_trigger(kFoldersChanged);
}
