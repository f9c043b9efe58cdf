/*
 * Compares the library's list of unfinished work with the helper database's queue and puts back
 * what is lacking there. RequeueUnfinishedFiles lists the entries of both kinds, and two passes
 * write the helper's rows while collecting in SDecisions what the library has to record. Those
 * records are written once the helper's commit has succeeded. An entry that needs no action, or
 * whose helper row could not be written, stays listed for the next start.
 */
#include "core/scan/ScanRecovery.h"

#include <string>
#include <utility>
#include <vector>

#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBHelper.h"
#include "core/db/DBItemToProcess.h"
#include "core/db/DBWriteTransaction.h"
#include "core/db/UnfinishedWork.h"
#include "core/scan/FolderUpdateSettings.h"
#include "kit/LogManager.h"

namespace {

using EKind = CUnfinishedWork::EKind;

// Row states compared with what GetItemStatus returns. A row in a state other than kNoRow and
// kFailed is left as it is.
constexpr int kNoRow = -1;
constexpr int kWaiting = 0;
constexpr int kFailed = 6;
// Starts a file's processing is given again after interruptions.
constexpr int kMostAttempts = 1;

// The queue row of a new file as the library adds it; false when the file is gone.
bool NewFileRow(CDB& db, int64_t fileId, const CDBUpdateFolderSettings& settings, CDBItemToProcess& item) {
  std::string title;
  if (!db.GetFilePathAndTitle(fileId, item.Path, title)) return false;
  int32_t type = 0, subtype = 0;
  db.GetFileTypeAndDuration(fileId, type, subtype, item.Duration);
  item.ItemID = fileId;
  item.ItemType = type;
  // The queue row's subtype is worked out from the path; the stored one, fetched along with type
  // and duration, is not used.
  item.ItemSubtype = CDBFuncs::GetSpecialFileType(item.Path);
  item.IsMaintain = false;
  item.SetSettings(settings);
  return true;
}

// What the helper's share decided for the library's rows.
struct SDecisions {
  std::vector<std::pair<int64_t, int>> attempts;        // file, attempts after this start
  std::vector<std::pair<int64_t, EKind>> finished;       // gone, or failed for good
  int queued = 0, again = 0, filed = 0;
};

// A file without a row is queued as new, or finished when the library no longer has its path. A
// failed row is set back to waiting while attempts remain: with kMostAttempts 1, an entry at 0
// attempts is started again and recorded as 1, and the next failure finds 1 < 1 false and finishes
// it.
void RequeueProcessing(CDB& db, CDBHelper& helper, const std::vector<CUnfinishedWork::SEntry>& entries,
                       const CDBUpdateFolderSettings& settings, SDecisions& decisions) {
  for (const CUnfinishedWork::SEntry& entry : entries) {
    const int status = helper.GetItemStatus(entry.id);
    if (status == kNoRow) {
      CDBItemToProcess item;
      if (!NewFileRow(db, entry.id, settings, item)) {
        decisions.finished.emplace_back(entry.id, EKind::kProcessing);
      } else if (helper.AddItemToProcessed(item)) {
        ++decisions.queued;
      }
    } else if (status == kFailed && entry.attempts < kMostAttempts) {
      // The attempt is counted only when the row was really set back, so a failed write does not
      // use up the file's extra start.
      if (helper.SetFileProcessed(entry.id, std::string(), 0, kWaiting)) {
        decisions.attempts.emplace_back(entry.id, entry.attempts + 1);
        ++decisions.again;
      }
    } else if (status == kFailed) {
      decisions.finished.emplace_back(entry.id, EKind::kProcessing);
    }
  }
}

void RequeueDynamicFolders(CDB& db, CDBHelper& helper, const std::vector<CUnfinishedWork::SEntry>& entries,
                           SDecisions& decisions) {
  for (const CUnfinishedWork::SEntry& entry : entries) {
    // A row already queued will be worked on anyway; a second one would repeat the work.
    if (helper.IsCriteriaQueued(entry.id)) continue;
    std::string path, title;
    if (!db.GetFilePathAndTitle(entry.id, path, title)) {
      decisions.finished.emplace_back(entry.id, EKind::kDynamicFolders);
      continue;
    }
    helper.AddItemToProcessed(entry.id, CDBHelper::kCriteriaWaiting);
    ++decisions.filed;
  }
}

}  // namespace

// The helper's rows first, in one transaction; the library's after it has
// landed (a start that cannot write them does it all again next time).
void CScanRecovery::RequeueUnfinishedFiles(bool server) {
  CDB* db = CDB::GetDB(server);
  CDBHelper* helper = CDBHelper::GetDB(server);
  if (!db || !db->IsOpen() || !helper || !helper->IsOpen()) return;
  CUnfinishedWork work(*db);
  const std::vector<CUnfinishedWork::SEntry> processing = work.List(EKind::kProcessing);
  const std::vector<CUnfinishedWork::SEntry> folders = work.List(EKind::kDynamicFolders);
  // Leaves before a write transaction is opened, so an ordinary start writes nothing.
  if (processing.empty() && folders.empty()) return;
  SDecisions decisions;
  {
    CDBWriteTransaction transaction(helper->Handle(), "requeue");
    if (!transaction.IsOpen()) return;
    RequeueProcessing(*db, *helper, processing, vxm::ReadFolderUpdateSettings(server), decisions);
    RequeueDynamicFolders(*db, *helper, folders, decisions);
    // Without this commit the library's records must stay untouched, or they would speak of queue
    // rows that do not exist.
    if (!transaction.Commit()) return;
  }
  // In the reverse order, a stop between the two commits could count a start that the queue never
  // gave.
  CDBWriteTransaction transaction(db->Handle(), "requeue");
  for (const auto& [fileId, attempts] : decisions.attempts) work.SetAttempts(fileId, EKind::kProcessing, attempts);
  for (const auto& [fileId, kind] : decisions.finished) work.Finish(fileId, kind);
  if (transaction.IsOpen()) transaction.Commit();
  LOG_VXMM(LOG_INFO, "Unfinished files of the last run: %d queued again, %d processed again after an interruption, %d "
           "for dynamic folders", decisions.queued, decisions.again, decisions.filed);
}
