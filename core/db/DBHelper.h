#pragma once
// A thread's connection to the helper database VexmiraMediaHelper.vxm (work
// queues shared by the server and the manager) in the database folder. Get it
// with CDBHelper::GetDB; never hand it to another thread. Rows that belong to
// one program carry its origin: 1 server, 2 manager. Writes report failures in
// the log only; reads that find no row leave their outputs as they were.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/db/DBLibraryConnection.h"

class CDBFolderToProcess;
class CDBItemToProcess;
class CDBOnlineQueueItem;
class CDBProcessingFolder;
class CDBStreaming;
class CDBTranscoding;
struct SHelperMigrationAction;

class CDBHelper : public CDBLibraryConnection {
public:
  static constexpr const char* kFileName = "VexmiraMediaHelper.vxm";
  static constexpr int kOriginServer = 1;
  static constexpr int kOriginManager = 2;

  explicit CDBHelper(bool server) : CDBLibraryConnection(server, CDBLockOrder::kHelper) {}

  // As CDB::GetDB, for the helper database and its own lock.
  static CDBHelper* GetDB(bool server);
  static void CloseDB(bool all);
  static void DropDB();  // as CDB::DropDB
  static size_t ConnectionCount();

  // This connection's origin.
  int Origin() const { return IsServer() ? kOriginServer : kOriginManager; }
  // The current local time as an OLE date, for every date this connection stores.
  double Now() const;
  // Replaces the clock (tests); an empty one restores the wall clock.
  void SetClock(std::function<double()> clock) { m_clock = std::move(clock); }

  // Schema (DBHelperSchema.cpp). OpenDatabase opens, creates or migrates the
  // file in `folder` (ending in '/') and runs the start-up clean-up once per
  // process; called by GetDB under the helper lock.
  bool OpenDatabase(const std::string& folder);
  // Builds tables and default rows on this connection, in one transaction.
  bool CreateDatabase();
  // Migrates the file to the current version; true when it is there.
  bool CheckVersion();

  // File queue (DBHelperFileQueue.cpp). Statuses: 0 waiting, 1 claimed,
  // 2/3/4 processing video/music/photo, 5 finished, 6 failed.
  // The two below: true when the row is there (written, or already there).
  bool AddItemToProcessed(const CDBItemToProcess& item);
  // Claims a waiting row for `origin`, with `skipVideos` one of another type,
  // with `videoFirst` a video while one waits; `item` is set only when one
  // was handed out.
  bool GetNextFileToProcess(std::unique_ptr<CDBItemToProcess>& item, int origin, bool skipVideos = false,
                            bool videoFirst = false);
  bool GetFileToProcess(int64_t itemId, std::string& path, int& type, int& subtype, int64_t& duration);
  // The two below: true when written.
  bool SetFileProcessed(int64_t itemId, std::string path, int64_t thumbnailId, int status);
  bool DeleteProcessedFile(int64_t itemId);
  // At program stop: this program's claimed (1) and finished (5) rows go back to waiting.
  void ResetItemsToProcess();
  // At the first open: this program's rows in 2/3/4 fail, those in 1 and 5
  // wait again, its walked folders go.
  void RecoverInterruptedItems();
  int64_t GetItemsToProcessCount();
  int64_t GetUnprocessedItemsCount();
  // The lowest status of the item's rows; -1 when it has none.
  int GetItemStatus(int64_t itemId);
  // Whether GetUnprocessedItemsCount would be above 0 (false on an error).
  bool HasUnprocessedItems();
  void GetItemsToProcessCounts(int64_t& videos, int64_t& music, int64_t& photos);

  // Folders being walked, criteria queue, folder-tree changes (DBHelperFolderQueues.cpp).
  bool AddItemToProcessed(const CDBProcessingFolder& folder);
  bool IsFolderProcessing(int64_t folderId);
  void SetFolderFileCount(int64_t folderId, int count);
  void SetFolderCurrentCount(int64_t folderId, int count);
  // True when written.
  bool DeleteProcessedFolder(int64_t folderId);
  int64_t GetProcessingFoldersCount();
  void GetProcessingFoldersTotals(int64_t& fileCount, int64_t& currentCount);
  // Status of a criteria item no run has taken.
  static constexpr int kCriteriaWaiting = 0;
  // Criteria queue entry: an item id and its kind.
  void AddItemToProcessed(int64_t itemId, int kind);
  // The next waiting criteria item (0 when none); `itemType` set only with a row.
  int64_t GetNextCriteriaToProcess(int& itemType);
  // Up to `limit` waiting criteria items (item id, type), in table order.
  std::vector<std::pair<int64_t, int>> GetWaitingCriteria(int limit);
  void SetCriteriaProcessed(int64_t itemId, int status);
  // Items a stopped run marked but never deleted (its commit did not land) wait again.
  void RequeueCriteria();
  void DeleteProcessedCriteria(int64_t itemId);
  int64_t GetCriteriaToProcessCount();
  bool IsCriteriaQueued(int64_t itemId);
  // Whether GetCriteriaToProcessCount would be above 0 (false on an error).
  bool HasCriteriaToProcess();
  // Folder-tree change types: 1 created, 2 removed, 3 changed, 4 recount.
  int64_t FindFolderToProcess(const std::string& title, int64_t parentId, int type);
  void AddFolderToProcess(int64_t folderId, std::string title, int64_t parentId, int type);

  // Update ids and the online queue (DBHelperOnline.cpp).
  void AddUpdateID(int64_t folderId);
  // Appends every listed folder id to `ids`; the rows stay.
  void GetUpdateIDs(std::vector<int64_t>& ids);
  void DeleteUpdateID(int64_t folderId);
  void ClearUpdateIDs();
  void AddItemToProcessed(const CDBOnlineQueueItem& item);
  // Hands out (and removes) the oldest lookup of `source` once its pacing gap
  // has passed; `item` is set only then.
  bool GetNextOnlineThreadToProcess(std::unique_ptr<CDBOnlineQueueItem>& item, int source);
  int64_t GetOnlineQueueCount();
  // Takes every queued lookup of `source` out of the queue; how many went.
  int64_t DeleteOnlineQueueSource(int source);
  // Whether a row of service `source` waits.
  bool HasOnlineQueueItem(int source);

  // Transcoding jobs (DBHelperTranscoding.cpp). AddTranscoding returns the new ID, 0 on failure.
  int64_t AddTranscoding(const CDBTranscoding& job);
  void GetTranscoding(int64_t id, std::unique_ptr<CDBTranscoding>& job);
  // Appends jobs newest first: waiting ones (1, 9) or all the others; the list's size after.
  size_t GetTranscodings(std::vector<std::unique_ptr<CDBTranscoding>>& jobs, bool waitingOnly);
  int64_t GetNextQueuedTranscoding();
  // Whether the table holds any job, in any status.
  bool HasTranscoding();
  int64_t GetLastStreamedTranscoding();
  std::string GetTranscodingPath(int64_t id);
  int64_t GetTranscodingIDByPath(const std::string& path);
  void SetTranscodingStatus(int64_t id, int status);
  void SetTranscodingProgress(int64_t id, int64_t seconds, int fps, int kbps);
  void DeleteTranscoding(int64_t id);
  // This program's jobs that are not queued.
  void DeleteOwnTranscodings();

  // Streaming records (DBHelperStreaming.cpp). AddStreaming stores and returns
  // the new ID, 0 on failure (also for a second record of an item and device).
  int64_t AddStreaming(CDBStreaming& record);
  int64_t GetStreamingID(int64_t fileId, int64_t deviceId);
  size_t GetStreamings(std::vector<std::unique_ptr<CDBStreaming>>& records);
  void SetStreamingProgress(int64_t id, int64_t currentByte, int64_t totalBytes);
  void SetStreamingVisible(int64_t id, bool visible);
  void SetStreamingPlayCountSet(int64_t id);
  // Sets or clears the pass marker on every row.
  void SetStreamingProcessing(bool processing);
  bool GetProcessingStreaming();
  bool HasStreaming(bool visibleOnly);
  void DeleteStreaming(int64_t id);
  void DeleteOwnStreamings();

  // The manager's status queries and queue edits (DBHelperStatus.cpp). Lists
  // are appended to in row order; the counts are the lists' sizes afterwards.
  // Jobs not failed (any Status but 5), cancel requests included.
  int GetActiveTranscodingCount();
  size_t GetStreamings(std::vector<std::unique_ptr<CDBStreaming>>& records, bool visibleOnly);
  // Newest first: every job with `all`, else the waiting (1, 9) or the other ones.
  size_t GetTranscodings(std::vector<std::unique_ptr<CDBTranscoding>>& jobs, bool queued, bool all);
  // Asks for Status 6 on the queued jobs (every job with `all`) of `origin`
  // (0: both programs). True when the statement ran.
  bool CancelTranscodings(int origin, bool all);
  // Every queued change of the folder goes; true when the statement ran.
  bool DeleteFolderToProcess(int64_t folderId);
  // Only the one row, so that a row of the folder queued since stays.
  bool DeleteFolderToProcessRow(int64_t rowId);
  void GetFoldersToProcess(std::vector<std::unique_ptr<CDBFolderToProcess>>& folders);
  bool ClearFailedFiles();
  size_t GetFailedFiles(std::vector<std::unique_ptr<CDBItemToProcess>>& items);
  // Items in Status 2, 3 or 4, and every folder being walked.
  void GetProcessingItems(std::vector<std::unique_ptr<CDBItemToProcess>>& items,
                          std::vector<std::unique_ptr<CDBProcessingFolder>>& folders);

  // For tests: forget the first-open work so the next open repeats it.
  static void ResetForTest();

private:
  bool OpenExisting(const std::string& path);
  bool ReadVersion(int& version);
  bool MigrateFrom(int version, int& reached);
  bool RunMigrationStep(int version);
  bool RunMigrationAction(const SHelperMigrationAction& action);
  bool InsertOnlineStatus(int source);
  void StartupCleanup();

  std::function<double()> m_clock;
};
