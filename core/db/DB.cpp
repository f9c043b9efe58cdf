// Main database connections: the per-thread map and the opener.
#include "core/db/DB.h"

#include <sys/stat.h>

#include <chrono>

#include "common/StringUtils.h"
#include "core/db/DBConnectionMap.h"
#include "core/info/FFmpegHelper.h"
#include "kit/LogManager.h"

namespace {

CDBConnectionMap<CDB>& Connections() {
  static auto* connections = new CDBConnectionMap<CDB>;  // lives as long as the process
  return *connections;
}

// Set by the first successful open in the process; used under the main lock only.
bool g_mainOpened = false;

}  // namespace

CDB* CDB::GetDB(bool server) {
  const auto start = std::chrono::steady_clock::now();
  CDB* db = Connections().Get([server] { return std::make_unique<CDB>(server); },
                              [](CDB& connection) { connection.OpenDatabase(DatabaseFolder(connection.IsServer())); });
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  if (ms > 0) LOG_VXMM(LOG_FINEST, "GetDB took: %ld ms", static_cast<long>(ms));
  return db;
}

void CDB::CloseDB(bool all) {
  Connections().Close(all);
}

size_t CDB::ConnectionCount() {
  return Connections().Count();
}

void CDB::ResetForTest() {
  g_mainOpened = false;
}

// The tables of the library come with the schema class of this file; this
// opener makes a new file in WAL mode and prepares the connection.
bool CDB::OpenDatabase(const std::string& folder) {
  ClearError();
  const std::string path = folder + kFileName;
  if (!g_mainOpened) FirstOpen(folder, path);
  struct stat st {};
  m_bExisted = stat(path.c_str(), &st) == 0;
  if (const int rc = OpenFile(path, true); rc != SQLITE_OK) {
    LOG_VXMM(LOG_SEVERE, "Unable to open DB (%d): %s", rc, path.c_str());
    return false;
  }
  if (!m_bExisted && !ApplyNewFilePragmas()) {
    LOG_VXMM(LOG_SEVERE, "Unable to create tables!");
    return Fail("cannot set up the new file");
  }
  if (!FFmpeg()->Initialize()) {
    LOG_VXMM(LOG_SEVERE, "Unable to initialize FFmpeg libraries or functions!");
    return Fail("Unable to initialize FFmpeg libraries or functions!");
  }
  g_mainOpened = true;
  return true;
}
