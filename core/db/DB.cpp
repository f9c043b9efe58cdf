// Main database connections: the per-thread map.
#include "core/db/DB.h"

#include <chrono>

#include "common/StringUtils.h"
#include "core/db/DBConnectionMap.h"
#include "core/db/DBFuncs.h"
#include "core/db/DataVersion.h"
#include "core/library/CriteriaSnapshot.h"
#include "core/library/FileRecordCache.h"
#include "core/library/FolderOrderCache.h"
#include "kit/LogManager.h"

namespace {

CDBConnectionMap<CDB>& Connections() {
  // A sweep ends every data generation: nothing cached under them can be asked for again.
  static auto* connections = new CDBConnectionMap<CDB>("main library", {}, [] {
    CFolderOrderCache::Clear();
    CFileRecordCache::Clear();
  }, CDBLockOrder::kPoolMain);  // lives as long as the process
  return *connections;
}

}  // namespace

CDB* CDB::GetDB(bool server) {
  const auto start = std::chrono::steady_clock::now();
  CDB* db = Connections().Get(
      [server] { return std::make_unique<CDB>(server); },
      [](CDB& connection) { connection.OpenDatabase(DatabaseFolder(connection.IsServer())); },
      [server](const CDB& kept) { return kept.IsServer() == server && kept.IsOn(DatabaseFolder(server) + kFileName); });
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  if (ms > 0) LOG_VXMM(LOG_FINEST, "GetDB took: %ld ms", static_cast<long>(ms));
  return db;
}

void CDB::CloseDB(bool all) {
  Connections().Close(all);
  // Closing every connection drops the folder orders; the default folder
  // table stays for the life of the process (a library may be made later).
  if (!all) return;
  CFolderOrderCache::Clear();
  CFileRecordCache::Clear();
  CCriteriaSnapshot::Clear();
  CDataVersion::Close();
}

void CDB::DropDB() { Connections().Close(false, false); }

size_t CDB::ConnectionCount() {
  return Connections().Count();
}
