#include "core/db/DBLibraryConnection.h"

#include <atomic>
#include <mutex>

#include "common/PathUtils.h"
#include "core/db/DBConfig.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBStatement.h"
#include "core/db/SQLiteSetup.h"
#include "core/info/FFmpegHelper.h"
#include "core/info/ImageHelper.h"
#include "core/info/TagLibHelper.h"
#include "kit/LogManager.h"

namespace {

struct CFolderOnce {
  std::once_flag once;
  std::string folder;
};

std::atomic<CFolderOnce*> g_folder{new CFolderOnce};

// The FFmpeg helpers read the transcoders folder from the configuration database.
std::string ReadTranscodersPath(int serverSide) {
  CDBConfig* config = CDBConfig::GetDB(serverSide != 0, false);
  return config ? config->GetPathToTranscoders() : std::string();
}

void InstallTranscodersPathReader() {
  static std::once_flag once;
  std::call_once(once, [] { CFFmpegHelper::SetTranscodersPathReader(&ReadTranscodersPath); });
}

}  // namespace

CDBLibraryConnection::CDBLibraryConnection(bool server, int rank) : CDBConnection(server, rank) {
  InstallTranscodersPathReader();
  m_pFFmpeg = std::make_unique<CFFmpegHelper>(server ? 1 : 0);
  m_pTagLib = std::make_unique<CTagLibHelper>();
  DatabaseFolder(server);
}

CDBLibraryConnection::~CDBLibraryConnection() = default;

CImageHelper* CDBLibraryConnection::Image() const {
  if (!m_pImage) m_pImage = std::make_unique<CImageHelper>();
  return m_pImage.get();
}

std::string CDBLibraryConnection::DatabaseFolder(bool server) {
  CFolderOnce* state = g_folder.load();
  std::call_once(state->once, [state, server] {
    CDBConfig* config = CDBConfig::GetDB(server, false);
    std::string folder = config ? config->GetPathToDBs() : std::string();
    // An empty setting means the data folder (not the root of the file system).
    if (folder.empty()) folder = CDBConfig::GetDBPath();
    state->folder = vxm::WithTrailingSeparator(folder);
  });
  return state->folder;
}

void CDBLibraryConnection::ResetForTest() {
  delete g_folder.exchange(new CFolderOnce);
  CFFmpegHelper::SetTranscodersPathReader(&ReadTranscodersPath);
}

void CDBLibraryConnection::FirstOpen(const std::string& folder, const std::string& path) {
  CSQLiteSetup::Initialize();
  CSQLiteSetup::SetTempFolder(folder);
  LOG_VXMM(LOG_INFO, "DB path: %s", path.c_str());
}

bool CDBLibraryConnection::ExecuteAll(std::span<const SSchemaObject> objects) {
  for (const SSchemaObject& object : objects)
    if (CDBFuncs::SQLExecute(Handle(), object.sql) != SQLITE_DONE) return false;
  return true;
}

bool CDBLibraryConnection::InsertDefaultConfig(const char* insert, int version) {
  CDBStatement st(Handle(), insert);
  st.BindInt(1, version);
  st.BindInt(2, 0);
  st.BindText(3, CMainSchema::kDefaultServerName);
  st.BindInt(4, CMainSchema::kDefaultServerPort);
  st.BindInt(5, CMainSchema::kDefaultTranscodingMaxSize);
  st.BindInt(6, 0);
  return st.Step() == SQLITE_DONE;
}
