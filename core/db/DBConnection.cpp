/*
 * Opens, tracks and closes one SQLite connection, and builds new database files so that other
 * processes see them only when finished. OpenFile installs the handle, then records the path,
 * identity and a descriptor of the file, which IsOn later checks. CreateFile runs the caller's
 * build step on a temporary file, closes the connection and only then publishes the result.
 * Failures go through Fail, which closes everything before it stores the reason.
 */
#include "core/db/DBConnection.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/PathUtils.h"
#include "common/StringUtils.h"
#include "core/db/DBBusyWait.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBLockOrder.h"
#include "platform/Folders.h"

namespace {

void RemoveDatabaseFiles(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) unlink((path + suffix).c_str());
}

bool HasContent(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

// Moves `from` to `to` unless `to` exists (then the other file wins).
bool Publish(const std::string& from, const std::string& to, std::string& error) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 || errno == EEXIST) return true;
  // File systems without RENAME_NOREPLACE give EINVAL, old kernels ENOSYS. link() also refuses an
  // existing target, but leaves the temporary name for CreateFile to remove.
  if ((errno == EINVAL || errno == ENOSYS) && (link(from.c_str(), to.c_str()) == 0 || errno == EEXIST)) return true;
  error = vxm::Format("cannot move the new file to %s: %s", to.c_str(), strerror(errno));
  return false;
}

}  // namespace

bool CDBConnection::BeginTransaction() {
  // IMMEDIATE takes the write lock here, so a busy database shows now and not at the first write.
  return CDBFuncs::SQLExecute(Handle(), "BEGIN IMMEDIATE TRANSACTION") == SQLITE_DONE;
}

void CDBConnection::EndTransaction() {
  CDBFuncs::SQLExecute(Handle(), "END TRANSACTION");
}

void CDBConnection::RollbackTransaction() {
  if (Handle() && !sqlite3_get_autocommit(Handle())) CDBFuncs::SQLExecute(Handle(), "ROLLBACK TRANSACTION");
}

// Each connection keeps a private cache (no shared-cache mode): with the WAL
// journal, readers run beside the writer without table locks.
int CDBConnection::OpenFile(const std::string& path, bool create) {
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_PRIVATECACHE;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  // Kept statements belong to the old handle, so they go before reset() closes it.
  m_statements.Clear();
  ForgetHandle();
  m_hDB.reset(db);
  CDBLockOrder::Register(db, m_rank);
  if (rc != SQLITE_OK) {
    // SQLite usually returns a handle even when opening fails. The message is formatted first
    // because Fail closes that handle.
    Fail(vxm::Format("%s (%d)", db ? sqlite3_errmsg(db) : sqlite3_errstr(rc), rc));
    return rc;
  }
  RememberFile(path);
  CDBBusyWait::Install(db);
  // A connection's own setting (the file keeps only the journal mode): with
  // the write-ahead log, commits are not synced one by one, checkpoints are.
  CDBFuncs::SQLExecute(db, "PRAGMA synchronous = NORMAL;");
  return SQLITE_OK;
}

void CDBConnection::RememberFile(const std::string& path) {
  ForgetFile();
  // Closing an ordinary descriptor would drop the process's POSIX locks on the file, which SQLite
  // relies on; closing an O_PATH one does not.
  m_file = open(path.c_str(), O_PATH | O_CLOEXEC);
  struct stat st {};
  if (m_file < 0 || fstat(m_file, &st) != 0) return;
  m_path = path;
  m_fileId = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

void CDBConnection::ForgetHandle() {
  if (m_hDB) CDBLockOrder::Forget(m_hDB.get());
}

void CDBConnection::ForgetFile() {
  if (m_file >= 0) close(m_file);
  m_file = -1;
  m_path.clear();
  m_fileId = {};
}

bool CDBConnection::IsIdle() const {
  sqlite3* db = Handle();
  if (!db || !sqlite3_get_autocommit(db)) return false;
  // Walks every statement prepared on the handle, not just the kept ones; one stepped but neither
  // finished nor reset counts as busy.
  for (sqlite3_stmt* stmt = sqlite3_next_stmt(db, nullptr); stmt; stmt = sqlite3_next_stmt(db, stmt))
    if (sqlite3_stmt_busy(stmt)) return false;
  return true;
}

bool CDBConnection::IsOn(const std::string& path) const {
  struct stat st {};
  return IsOpen() && m_file >= 0 && path == m_path && fstat(m_file, &st) == 0 && st.st_nlink > 0;
}

bool CDBConnection::ApplyNewFilePragmas() {
  sqlite3* db = Handle();
  return CDBFuncs::SQLExecute(db, "PRAGMA journal_mode = WAL;") == SQLITE_ROW &&
         CDBFuncs::SQLExecute(db, "PRAGMA synchronous = NORMAL;") == SQLITE_DONE &&
         CDBFuncs::SQLExecute(db, "PRAGMA page_size = 4096;") == SQLITE_DONE &&
         CDBFuncs::SQLExecute(db, "PRAGMA read_uncommitted = 1;") == SQLITE_DONE;
}

bool CDBConnection::CreateFile(const std::string& path, const std::function<bool()>& build) {
  const std::string folder = vxm::FolderOf(path);
  if (!vxm::MakeFolders(folder)) return Fail(vxm::Format("cannot make the folder %s: %s", folder.c_str(), strerror(errno)));
  std::string temp = path + ".new-XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return Fail(vxm::Format("cannot create a file in %s: %s", folder.c_str(), strerror(errno)));
  close(fd);
  bool ok = OpenFile(temp, false) == SQLITE_OK;
  if (ok && !build()) {
    // Copied before the rollback, which would overwrite SQLite's message.
    const std::string why = sqlite3_errmsg(Handle());
    RollbackTransaction();
    ok = Fail("cannot build the tables: " + why);
  }
  Close();  // the last connection folds the journal into the file
  std::string error;
  // Only the main file is moved, so commits still in a leftover log would be lost.
  if (ok && HasContent(temp + "-wal")) {
    ok = false;
    error = "cannot write the new file (disk full?)";
  }
  ok = ok && Publish(temp, path, error);
  RemoveDatabaseFiles(temp);
  // An empty error means the open or build step has already stored its reason.
  if (!ok && !error.empty()) Fail(error);
  return ok;
}

bool CDBConnection::FileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

bool CDBConnection::Fail(const std::string& reason) {
  Close();
  m_openError = reason;
  return false;
}
