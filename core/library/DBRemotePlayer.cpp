// Renderer play queues (RemotePlayerFiles): a queue is the rows of one
// device in ascending FileOrder; a file is at most once in one queue.
#include <algorithm>
#include <random>

#include "core/db/DB.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBQuery.h"
#include "core/db/DBStatement.h"
#include "core/db/DBWriteTransaction.h"
#include "core/library/DBRemotePlayerFile.h"

namespace {

using EntryList = std::vector<std::unique_ptr<CDBRemotePlayerFile>>;

constexpr const char* kFirstEntry =
    "SELECT FileID FROM RemotePlayerFiles WHERE FileOrder=(SELECT min(FileOrder) FROM RemotePlayerFiles WHERE "
    "DeviceID=?1) AND DeviceID=?1";
constexpr const char* kLastEntry =
    "SELECT FileID FROM RemotePlayerFiles WHERE FileOrder=(SELECT max(FileOrder) FROM RemotePlayerFiles WHERE "
    "DeviceID=?1) AND DeviceID=?1";
constexpr const char* kNextEntry =
    "SELECT FileID FROM RemotePlayerFiles WHERE FileOrder=(SELECT min(FileOrder) FROM RemotePlayerFiles WHERE "
    "DeviceID=?1 AND FileOrder>?2) AND DeviceID=?1";
constexpr const char* kPreviousEntry =
    "SELECT FileID FROM RemotePlayerFiles WHERE FileOrder=(SELECT max(FileOrder) FROM RemotePlayerFiles WHERE "
    "DeviceID=?1 AND FileOrder<?2) AND DeviceID=?1";

bool ReadEntries(CDBStatement& st, EntryList& entries) {
  int rc;
  while ((rc = st.Step()) == SQLITE_ROW) {
    auto entry = std::make_unique<CDBRemotePlayerFile>();
    CDBFuncs::ReadRowRemotePlayerFile(st, *entry);
    entries.push_back(std::move(entry));
  }
  return rc == SQLITE_DONE;
}

void Shuffle(EntryList& entries) {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::shuffle(entries.begin(), entries.end(), generator);
}

bool Rewrite(sqlite3* db, int64_t deviceId, const EntryList& entries) {
  if (!CDBQuery::Store(db, "DELETE FROM RemotePlayerFiles WHERE DeviceID=?1", {deviceId}, false)) return false;
  CDBStatement insert(db, "INSERT INTO RemotePlayerFiles VALUES(?1, ?2, ?3, ?4)");
  int order = 0;
  for (const auto& entry : entries) {
    insert.Reset();
    CDBQuery::Bind(insert, {entry->FileID, deviceId, entry->FileStatus, ++order});
    if (!CDBQuery::Store(insert)) return false;
  }
  return true;
}

}  // namespace

bool CDBFuncs::ReadRowRemotePlayerFile(const CDBStatement& st, CDBRemotePlayerFile& entry) {
  entry.FileID = st.ColumnInt64(0);
  entry.DeviceID = st.ColumnInt64(1);
  entry.FileStatus = st.ColumnInt(2);
  entry.FileOrder = st.ColumnInt(3);
  return true;
}

bool CDB::AddRemotePlayerFile(int64_t fileId, int64_t deviceId, int32_t order) {
  return CDBQuery::Store(Handle(), "INSERT OR IGNORE INTO RemotePlayerFiles VALUES(?1, ?2, ?3, ?4)",
                         {fileId, deviceId, CDBRemotePlayerFile::kWaiting, order}, false);
}

int64_t CDB::GetRemotePlayerNextOrder(int64_t deviceId) {
  CDBStatement st(Handle(), "SELECT MAX(FileOrder) FROM RemotePlayerFiles WHERE DeviceID=?1");
  st.BindInt64(1, deviceId);
  return st.Step() == SQLITE_ROW ? st.ColumnInt64(0) + 1 : 1;
}

int64_t CDB::GetRemotePlayerFileOrder(int64_t deviceId, int64_t fileId) {
  return CDBQuery::SelectInt64(Handle(), "SELECT FileOrder FROM RemotePlayerFiles WHERE DeviceID=?1 AND FileID=?2",
                               {deviceId, fileId});
}

bool CDB::SetRemotePlayerFileOrder(int64_t fileId, int64_t deviceId, int32_t order) {
  return CDBQuery::Store(Handle(), "UPDATE RemotePlayerFiles SET FileOrder=?3 WHERE FileID=?1 AND DeviceID=?2",
                         {fileId, deviceId, order});
}

bool CDB::SetRemotePlayerFileStatus(int64_t fileId, int64_t deviceId, int32_t status) {
  return CDBQuery::Store(Handle(), "UPDATE RemotePlayerFiles SET FileStatus=?3 WHERE FileID=?1 AND DeviceID=?2",
                         {fileId, deviceId, status});
}

bool CDB::DeleteRemotePlayerFiles(int64_t fileId, int64_t deviceId) {
  if (fileId <= 0)
    return CDBQuery::Store(Handle(), "DELETE FROM RemotePlayerFiles WHERE DeviceID=?2", {nullptr, deviceId}, false);
  if (deviceId <= 0)
    return CDBQuery::Store(Handle(), "DELETE FROM RemotePlayerFiles WHERE FileID=?1", {fileId}, false);
  return CDBQuery::Store(Handle(), "DELETE FROM RemotePlayerFiles WHERE FileID=?1 AND DeviceID=?2",
                         {fileId, deviceId}, false);
}

bool CDB::ResetRemotePlayerFiles() {
  CDBWriteTransaction transaction(Handle(), "ResetRemotePlayerFiles");
  if (!transaction.IsOpen()) return false;
  return CDBQuery::Store(Handle(), "DELETE FROM RemotePlayerFiles WHERE FileID NOT IN (SELECT ID FROM Files)", {},
                         false) &&
         CDBQuery::Store(Handle(), "UPDATE RemotePlayerFiles SET FileStatus=?2 WHERE FileStatus=?1",
                         {CDBRemotePlayerFile::kPlaying, CDBRemotePlayerFile::kWaiting}, false) &&
         transaction.Commit();
}

// All or nothing: another connection sees the old queue or the new one.
bool CDB::ShuffleRemotePlayerFiles(int64_t deviceId) {
  CDBWriteTransaction transaction(Handle(), "ShuffleRemotePlayerFiles");
  if (!transaction.IsOpen()) return false;
  EntryList entries;
  {
    CDBStatement st(Handle(), "SELECT * FROM RemotePlayerFiles WHERE DeviceID=?1");
    st.BindInt64(1, deviceId);
    if (!ReadEntries(st, entries)) return false;
  }
  Shuffle(entries);
  return Rewrite(Handle(), deviceId, entries) && transaction.Commit();
}

void CDB::GetRemotePlayerAdjacentFile(int64_t deviceId, std::unique_ptr<CDBItemFile>& item, int64_t current,
                                      bool forward, int64_t& found, int64_t& currentOrder) {
  found = 0;
  currentOrder = 0;
  const char* fallback = kFirstEntry;
  if (current > 0)
    currentOrder = CDBQuery::SelectInt64(
        Handle(), "SELECT FileOrder FROM RemotePlayerFiles WHERE FileID=?1 and DeviceID=?2", {current, deviceId});
  if (currentOrder != 0) {
    found = CDBQuery::SelectInt64(Handle(), forward ? kNextEntry : kPreviousEntry, {deviceId, currentOrder});
    if (!forward) fallback = kLastEntry;
  }
  if (found == 0) found = CDBQuery::SelectInt64(Handle(), fallback, {deviceId});
  if (found > 0) GetItemFile(found, item);
}

size_t CDB::GetRemotePlayerFiles(const std::vector<int64_t>& deviceIds, EntryList& entries) {
  std::string list;
  for (const int64_t id : deviceIds)
    if (id > 0) list += (list.empty() ? "" : ",") + std::to_string(id);
  if (list.empty()) return entries.size();
  // Entries of several devices with one order come by device, then by file.
  const std::string sql = "SELECT * FROM RemotePlayerFiles WHERE DeviceID IN (" + list +
                          ") ORDER BY FileOrder ASC, DeviceID ASC, FileID ASC";
  EntryList read;
  {
    CDBStatement st(Handle(), sql.c_str());
    ReadEntries(st, read);
  }
  for (auto& entry : read) {
    if (entry->FileID > 0) GetItemFile(entry->FileID, entry->Item);
    if (entry->Item) entries.push_back(std::move(entry));
  }
  return entries.size();
}
