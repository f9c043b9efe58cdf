/*
 * Moves the two library databases so that a failure at any step before the switch leaves the old
 * ones in use. MoveDBs first makes sure that neither the manager nor the server is running, then
 * lets CopyChecked make and test both copies. Only when the new folder has been stored and read
 * back are the old files removed. Until then each failure takes away the copies made so far and
 * goes through one helper that logs it, reports it and returns 3.
 */
#include "server/DatabaseMove.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <thread>

#include "common/PathUtils.h"
#include "common/StringUtils.h"
#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBHelper.h"
#include "kit/LogManager.h"
#include "platform/Folders.h"
#include "platform/InstanceLock.h"
#include "platform/ServiceHost.h"
#include "server/ServerLogging.h"

namespace {

constexpr const char* kSideSuffixes[] = {"", "-wal", "-shm", "-journal"};
constexpr int kBusyMs = 5000;

// sqlite3_close_v2 accepts null, so an empty pointer needs no special case.
struct CSqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using SqlitePtr = std::unique_ptr<sqlite3, CSqliteCloser>;

// Without SQLITE_OPEN_CREATE in `flags` a missing file is an error and is not created.
// SQLITE_OPEN_NOFOLLOW refuses a path that contains a symbolic link.
SqlitePtr Open(const std::string& path, int flags) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOFOLLOW, nullptr);
  // SQLite usually hands back a handle even when opening fails, and it must be closed; taking
  // ownership before looking at `rc` covers that path.
  SqlitePtr owned(db);
  if (rc != SQLITE_OK) return nullptr;
  sqlite3_busy_timeout(db, kBusyMs);
  return owned;
}

// Blanks and double quotation marks off both ends.
std::string TrimTarget(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\"");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t\"") - first + 1);
}

// Makes two spellings of one folder comparable, links included. If the folder cannot be resolved,
// the text is returned unchanged.
std::string Resolved(const std::string& folder) {
  char buffer[PATH_MAX];
  return realpath(folder.c_str(), buffer) ? vxm::WithTrailingSeparator(buffer) : folder;
}

bool QuickCheckOk(sqlite3* db) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &raw, nullptr) != SQLITE_OK) return false;
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> st(raw, sqlite3_finalize);
  // For a sound database the check yields a single row, "ok"; otherwise the rows describe the
  // problems. The first row is therefore enough.
  if (sqlite3_step(st.get()) != SQLITE_ROW) return false;
  const unsigned char* text = sqlite3_column_text(st.get(), 0);
  return text && std::string(reinterpret_cast<const char*>(text)) == "ok";
}

}  // namespace

// Tries the lock before each pause and once after the last: with the default 20 pauses of one
// second that makes 21 tries in about 20 seconds. An empty lock path counts as a failed try.
bool CDatabaseMove::WaitForManager() {
  const std::string path = vxm::InstanceLockPath(vxm::kManagerInstance);
  for (int pauses = 0;; ++pauses) {
    if (!path.empty() && m_managerLock.Acquire(path)) return true;
    if (pauses >= m_options.maxPauses) return false;
    std::this_thread::sleep_for(m_options.pause);
  }
}

int CDatabaseMove::CopyChecked(const std::string& from, const std::string& to, const char* name) {
  const std::string source = from + name;
  const std::string target = to + name;
  LOG_VXMM(LOG_INFO, "Moving from: %s, to: %s", source.c_str(), target.c_str());
  // Must come before the target is opened, because the backup would replace the content of an
  // existing database. MoveDBs recognises EEXIST and leaves that file in place.
  if (access(target.c_str(), F_OK) == 0) return EEXIST;
  SqlitePtr in = Open(source, SQLITE_OPEN_READWRITE);
  if (!in) return ENOENT;
  SqlitePtr out = Open(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (!out) return EACCES;
  sqlite3_backup* backup = sqlite3_backup_init(out.get(), "main", in.get(), "main");
  if (!backup) return sqlite3_errcode(out.get());
  // A page count of -1 copies the whole database in one call. The backup has to be finished
  // whatever the step returned, so both results are collected before either is judged.
  const int step = sqlite3_backup_step(backup, -1);
  const int finish = sqlite3_backup_finish(backup);
  if (step != SQLITE_DONE) return step;
  if (finish != SQLITE_OK) return finish;
  return QuickCheckOk(out.get()) ? 0 : SQLITE_CORRUPT;
}

// The results of unlink are not looked at, as most side files usually do not exist.
void CDatabaseMove::RemoveFiles(const std::string& folder, const char* name) {
  for (const char* suffix : kSideSuffixes) unlink((folder + name + suffix).c_str());
}

int CDatabaseMove::MoveDBs(const std::string& argument) {
  const std::string target = TrimTarget(argument);
  if (target.empty()) {
    SvcReportEvent("MoveDBs", 1);
    return 1;
  }
  if (!WaitForManager()) {
    SvcReportEvent("MoveDBs", 99);
    return 2;
  }
  auto fail = [](int code, const char* what) {
    LOG_VXMM(LOG_SEVERE, "Error in move: %d (%d)", code, 1);
    LOG_VXMM(LOG_SEVERE, "%s", what);
    SvcReportEvent("MoveDBs", static_cast<unsigned long>(code));
    return 3;
  };
  // The lock obtained above belongs to the manager only; the server is recognised by the process
  // holding its own pid file.
  if (vxm::CPidFile::Holder(CServiceHost::PidFilePath(SServiceIdentity().name)) != 0)
    return fail(EBUSY, "The server runs and holds the databases");
  CDBConfig* config = CDBConfig::GetDB(true, false);
  if (!config || !config->IsOpen()) return fail(ENOENT, "No configuration database");
  std::string current = config->GetPathToDBs();
  if (current.empty() || current == "/") current = CDBConfig::GetDBPath();
  const std::string to = vxm::WithTrailingSeparator(target);
  if (to[0] != '/' || !vxm::MakeFolders(to)) return fail(EINVAL, "The target is no folder that can be made");
  // Compared only after the target has been made, since realpath needs an existing folder. Without
  // this test a move onto the same folder would stop at EEXIST and be reported as an error.
  if (Resolved(current) == Resolved(to)) {
    LOG_VXMM(LOG_INFO, "The databases are in %s already", to.c_str());
    return 0;
  }
  // The order matters for the clean-up below: the helper database is copied first, so a failure at
  // the main one means that a helper copy exists and has to go as well.
  const char* names[] = {CDBHelper::kFileName, CDB::kFileName};
  for (const char* name : names) {
    const int rc = CopyChecked(current, to, name);
    if (rc != 0) {
      // With EEXIST the file was there before this run and is kept. If the main database is the
      // one in the way, it stays and only the new helper copy is removed.
      if (rc != EEXIST) RemoveFiles(to, name);
      if (name == CDB::kFileName) RemoveFiles(to, CDBHelper::kFileName);
      return fail(rc, "Nothing was moved");
    }
  }
  config->SetPathToDBs(target);
  // Reading the setting back shows whether it was really stored. Both sides carry a trailing
  // separator, so "/srv/db" and "/srv/db/" count as equal.
  if (vxm::WithTrailingSeparator(config->GetPathToDBs()) != to) {
    for (const char* name : names) RemoveFiles(to, name);
    return fail(EIO, "The new folder was not stored; nothing was moved");
  }
  CDBConfig::CloseDB(true);
  for (const char* name : names) RemoveFiles(current, name);
  return 0;
}
