#pragma once
// The dynamic-folder (criteria) queue, one per program. Any thread hands in
// file IDs (criteria type 0); the thread writes them to the helper database's
// CriteriaItemsToProcess table and, while no file or folder is being processed
// by either program, files one waiting file after the other into the dynamic
// folders that build subfolders (Subtype 7): it makes the generated subfolders
// the file's values call for, links the file there and unlinks it from the
// dynamic folders it no longer belongs to.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/db/DB.h"
#include "core/scan/StorageOutage.h"
#include "kit/Event.h"
#include "kit/Thread.h"

class CCriteriaResult;
class CDBCriteria;
class CDBHelper;
class CDBItemFile;
class CDBItemFolder;

class CThreadProcessCriteria : public CThread {
public:
  using ItemList = std::vector<std::pair<int64_t, int32_t>>;  // file ID, criteria type
  // Raises one change-event index (CThreadWatchMutex::TriggerMutex by default).
  using SignalFn = std::function<void(int index)>;
  // While waiting rows exist but files are still being processed, the thread looks again after this pause.
  static constexpr int kBusyPauseMs = 200;
  // Files handled in one commit of the main database: at most this many, and
  // no more once the commit has been open this long. Each commit moves the
  // library's data generation, which empties what readers keep of it.
  static constexpr int kBatchFiles = 64;
  static constexpr int kBatchMs = 100;

  explicit CThreadProcessCriteria(bool server = true, SignalFn signal = {});
  // Flushes what is pending (when the thread ever ran), stops the thread and
  // releases this thread's connections.
  ~CThreadProcessCriteria() override;

  int Start() override;
  // Sets the quit flag, wakes the thread and waits for it.
  void Stop() override;

  // Appends (fileId, 0). Any thread.
  void AddItem(int64_t fileId);
  // Any thread: the file queue's pass ended, so files wait no longer for it
  // (a pause waiting for it ends now).
  void FilesDone() { Signal(); }
  // Hands over the pending entries, oldest first (for a queue whose thread does not run).
  ItemList TakePending();
  // Writes the pending entries with an ID above 0 as waiting rows (and the
  // rows of failed batches back to waiting, those of stored ones deleted);
  // false when they were kept for later.
  bool FlushItems();
  // Files the waiting files (a batch, one commit) when nothing else is being
  // processed; true when a row was handled. A batch with a write not stored
  // (a full disk) is rolled back and tried again after the outage's pause.
  bool ProcessFiles();

protected:
  void Run() override;

private:
  // A place for one result node; `owner` receives the node put into an empty slot.
  struct SSlot {
    std::unique_ptr<CCriteriaResult>* owner = nullptr;
    CCriteriaResult* node = nullptr;
  };
  struct SBatchReads;  // what the files of one batch read alike
  struct SFileRun;     // the state of one file's evaluation

  // Files `items` in one commit; `done` gets those handled. False when the commit failed.
  bool FileBatch(CDB& db, CDBHelper& helper, const std::vector<std::pair<int64_t, int>>& items,
                 std::vector<int64_t>& done);
  // True when the file queued folders for the folder tree (made or left).
  bool ProcessFile(CDB& db, CDBHelper& helper, SBatchReads& reads, int64_t fileId, int32_t criteriaType);
  bool ProcessFolder(SFileRun& run, int64_t folderId, const CDB::CriteriaList& rules);
  bool CheckCriteria(const CDBCriteria& rule, const CDBItemFile& file, SSlot& slot, bool asChild);
  // The nodes of a generating rule's values; `lastMade` gets the last new node.
  bool CheckValues(const CDBCriteria& rule, const CDBItemFile& file, SSlot& slot, bool asChild,
                   CCriteriaResult*& lastMade);
  void ApplyResult(SFileRun& run, const CCriteriaResult& node, int64_t parentId, bool walkSiblings,
                   const CDBItemFolder& dynamicFolder);
  int64_t FindOrMakeFolder(SFileRun& run, const CCriteriaResult& node, int64_t parentId,
                           const CDBItemFolder& dynamicFolder);
  static void Put(SSlot& slot, std::unique_ptr<CCriteriaResult> node, bool asChild);
  void Requeue(CDBHelper& helper, const std::vector<int64_t>& fileIds);
  bool IsStopping() const { return IsQuitting(); }
  // Raises `index` now, or after the batch's commit while one is open.
  void Raise(int index);

  const bool m_bServer;
  const SignalFn m_signal;
  std::mutex m_queueLock;  // guards m_pending, m_requeue and m_delete
  ItemList m_pending;
  std::vector<int64_t> m_requeue;  // rows of failed batches not yet written back to waiting
  std::vector<int64_t> m_delete;   // rows of stored batches not yet deleted
  bool m_flushFailed = false;       // the criteria thread's own
  CStorageOutage m_outage{"Criteria queue"};
  bool m_batchOpen = false;     // the criteria thread's own
  std::vector<int> m_deferred;  // indexes raised while the batch is open
  CEvent m_wakeUp{true};   // manual reset: set while there may be work
  std::atomic<bool> m_bStarted{false};
};
