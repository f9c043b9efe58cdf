// Configuration connections: the per-thread map, the folders and the opener.
#include "core/db/DBConfig.h"

#include <cerrno>
#include <cstring>

#include "common/PathUtils.h"
#include "common/StringUtils.h"
#include "core/db/DBConnectionMap.h"
#include "core/db/DataVersion.h"
#include "core/db/SQLiteSetup.h"
#include "kit/LogManager.h"
#include "platform/Folders.h"

namespace {

CDBConnectionMap<CDBConfig>& Connections() {
  static auto* connections = new CDBConnectionMap<CDBConfig>("configuration", {}, {}, CDBLockOrder::kPoolConfig);  // lives as long as the process
  return *connections;
}

// Set by the first successful open in the process; read and written under the
// configuration lock only.
bool g_configOpened = false;

}  // namespace

CDBConfig* CDBConfig::GetDB(bool server, bool check) {
  return Connections().Get([server] { return std::make_unique<CDBConfig>(server); },
                           [check](CDBConfig& db) { db.OpenDatabase(check); },
                           [server](const CDBConfig& kept) {
                             // The folder is not made for this look: a kept connection
                             // whose file is gone does not fit anyway.
                             const std::string folder = vxm::DataFolder(false);
                             return kept.IsServer() == server && !folder.empty() &&
                                    kept.IsOn(vxm::WithTrailingSeparator(folder) + kFileName);
                           });
}

void CDBConfig::CloseDB(bool all) {
  Connections().Close(all);
  if (all) CDataVersion::Close();
}

void CDBConfig::DropDB() { Connections().Close(false, false); }

size_t CDBConfig::ConnectionCount() {
  return Connections().Count();
}

void CDBConfig::ResetForTest() {
  g_configOpened = false;
}

std::string CDBConfig::GetVXMPath() {
  std::string folder = vxm::ProgramFolder();
  if (!FileExists(folder)) LOG_VXMM(LOG_SEVERE, "Path not found: %s", folder.c_str());
  return vxm::WithTrailingSeparator(folder);
}

std::string CDBConfig::GetDBPath() {
  std::string folder = vxm::DataFolder(true);
  if (folder.empty()) {
    folder = vxm::DataRootFolder() + "VexmiraMedia/";
    LOG_VXMM(LOG_SEVERE, "SHCreateDirectoryEx failed: %s - %ld", folder.c_str(), static_cast<long>(errno));
  }
  return vxm::WithTrailingSeparator(folder);
}

bool CDBConfig::OpenDatabase(bool check) {
  ClearError();
  const std::string path = GetDBPath() + kFileName;
  if (path.front() != '/') return Fail("no data folder (neither XDG_DATA_HOME nor HOME is set)");
  if (!g_configOpened) CSQLiteSetup::Initialize();
  m_bExisted = FileExists(path);
  bool ok = m_bExisted || CreateFile(path, [this] { return CreateDatabase(); });
  ok = ok && OpenExisting(path, check);
  if (!ok) {
    LOG_VXMM(LOG_SEVERE, "Unable to open the configuration database %s: %s", path.c_str(), OpenError().c_str());
    return false;
  }
  if (!g_configOpened) {
    LoadParentalRatings();
    g_configOpened = true;
  }
  return true;
}

// Opens the file, which must hold a readable Config table; with `check` it is
// brought to the current version. Files are never changed otherwise.
bool CDBConfig::OpenExisting(const std::string& path, bool check) {
  if (OpenFile(path, false) != SQLITE_OK) return false;
  int version = 0;
  if (!ReadVersion(version)) return Fail(vxm::Format("not a configuration database (%s)", sqlite3_errmsg(Handle())));
  if (check && !CheckVersion()) return Fail(OpenError().empty() ? "the schema cannot be brought up to date" : OpenError());
  return true;
}
