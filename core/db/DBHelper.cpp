// Helper database connections: the per-thread map and the opener.
#include "core/db/DBHelper.h"

#include <sys/stat.h>

#include <chrono>

#include "core/db/DBConnectionMap.h"
#include "kit/LogManager.h"

namespace {

CDBConnectionMap<CDBHelper>& Connections() {
  static auto* connections = new CDBConnectionMap<CDBHelper>;  // lives as long as the process
  return *connections;
}

// Set by the first successful open in the process; used under the helper lock only.
bool g_helperOpened = false;

}  // namespace

CDBHelper* CDBHelper::GetDB(bool server) {
  const auto start = std::chrono::steady_clock::now();
  CDBHelper* db = Connections().Get(
      [server] { return std::make_unique<CDBHelper>(server); },
      [](CDBHelper& connection) { connection.OpenDatabase(DatabaseFolder(connection.IsServer())); });
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  if (ms > 0) LOG_VXMM(LOG_FINEST, "GetDB took: %ld ms", static_cast<long>(ms));
  return db;
}

void CDBHelper::CloseDB(bool all) {
  Connections().Close(all);
}

size_t CDBHelper::ConnectionCount() {
  return Connections().Count();
}

void CDBHelper::ResetForTest() {
  g_helperOpened = false;
}

// The queue tables come with the schema class of this file; this opener makes
// a new file in WAL mode and prepares the connection.
bool CDBHelper::OpenDatabase(const std::string& folder) {
  ClearError();
  const std::string path = folder + kFileName;
  if (!g_helperOpened) FirstOpen(folder, path);
  struct stat st {};
  m_bExisted = stat(path.c_str(), &st) == 0;
  if (OpenFile(path, true) != SQLITE_OK) {
    LOG_VXMM(LOG_SEVERE, "Unable to open DB: %s", path.c_str());
    return false;
  }
  if (!m_bExisted && !ApplyNewFilePragmas()) {
    LOG_VXMM(LOG_SEVERE, "Unable to create tables!");
    return Fail("cannot set up the new file");
  }
  g_helperOpened = true;
  return true;
}
