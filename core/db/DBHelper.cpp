// Helper database connections: the per-thread map. The opener and the schema
// work are in DBHelperSchema.cpp.
#include "core/db/DBHelper.h"

#include <chrono>

#include "core/db/DBConnectionMap.h"
#include "kit/LogManager.h"

namespace {

CDBConnectionMap<CDBHelper>& Connections() {
  static auto* connections = new CDBConnectionMap<CDBHelper>("helper", {}, {}, CDBLockOrder::kPoolHelper);  // lives as long as the process
  return *connections;
}

}  // namespace

CDBHelper* CDBHelper::GetDB(bool server) {
  const auto start = std::chrono::steady_clock::now();
  CDBHelper* db = Connections().Get(
      [server] { return std::make_unique<CDBHelper>(server); },
      [](CDBHelper& connection) { connection.OpenDatabase(DatabaseFolder(connection.IsServer())); },
      [server](const CDBHelper& kept) {
        return kept.IsServer() == server && kept.IsOn(DatabaseFolder(server) + kFileName);
      });
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  if (ms > 0) LOG_VXMM(LOG_FINEST, "GetDB took: %ld ms", static_cast<long>(ms));
  return db;
}

void CDBHelper::CloseDB(bool all) {
  Connections().Close(all);
}

void CDBHelper::DropDB() { Connections().Close(false, false); }

size_t CDBHelper::ConnectionCount() {
  return Connections().Count();
}
