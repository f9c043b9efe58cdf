// Removing a file from the library together with its converted outputs.
#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBStatement.h"
#include "core/library/ItemTypes.h"
#include "core/library/TranscodedOutputs.h"
#include "kit/LogManager.h"

namespace {

// An output that cannot be deleted is tried again for about three seconds.
constexpr int kDeleteRetries = 60;
constexpr auto kDeletePause = std::chrono::milliseconds(50);

std::vector<std::string> LibraryFolders(sqlite3* db) {
  std::vector<std::string> paths;
  CDBStatement st;
  if (!st.Prepare(db, "SELECT Path FROM Folders WHERE Type=?1")) return paths;
  st.BindInt(1, vxm::kTypeDiskFolder);
  while (st.Step() == SQLITE_ROW) paths.push_back(st.ColumnText(0));
  return paths;
}

}  // namespace

void CDB::DeleteFileFromDB(int64_t fileId) {
  CDBStatement st;
  if (st.Prepare(Handle(), "DELETE FROM Files WHERE ID=?1")) {
    st.BindInt64(1, fileId);
    st.Step();
  }
  st.Finalize();
  DeleteForcedFileAll(fileId);
  DeleteRemotePlayerFiles(fileId);

  CDBConfig* config = CDBConfig::GetDB(IsServer(), false);
  const std::string folder = config && config->IsOpen() ? config->GetPathToTranscoding() : std::string();
  if (folder.empty()) return;
  // Outputs are looked for only where no library media can be.
  if (!CTranscodedOutputs::IsSafeFolder(folder, LibraryFolders(Handle()))) {
    LOG_VXMM(LOG_SEVERE, "Transcoding folder holds library folders, no file deleted: %s", folder.c_str());
    return;
  }
  for (const auto& output : CTranscodedOutputs::Find(folder, fileId))
    CTranscodedOutputs::DeleteWithRetries(folder, output, kDeleteRetries, kDeletePause);
}

void CDB::DeleteRemotePlayerFiles(int64_t fileId) {
  CDBStatement st;
  if (fileId < 1) {
    if (!st.Prepare(Handle(), "DELETE FROM RemotePlayerFiles WHERE DeviceID=?2")) return;
    st.BindInt64(2, 0);
  } else {
    if (!st.Prepare(Handle(), "DELETE FROM RemotePlayerFiles WHERE FileID=?1")) return;
    st.BindInt64(1, fileId);
  }
  st.Step();
}
