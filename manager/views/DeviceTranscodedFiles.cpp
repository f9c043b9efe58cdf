/*
 * Walks the device's forced rows, deletes each row and then the one converted file that belonged
 * to it. The output's path has to be computed before the row goes, and the file is then found by
 * comparing that path with every output of the same library file.
 */
#include "manager/views/DeviceTranscodedFiles.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/PathUtils.h"
#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/library/DBForcedFile.h"
#include "core/library/TranscodedOutputs.h"
#include "manager/views/ForcedOutput.h"

namespace {

// Works on the text alone, without touching the disk, so "a//b/./c" and "a/b/c" compare equal.
std::string Normal(const std::string& path) { return std::filesystem::path(path).lexically_normal().string(); }

}  // namespace

int CDeviceTranscodedFiles::Delete(CDB& db, CDBConfig& config, CDevices& devices, int64_t deviceId) {
  std::vector<std::unique_ptr<CDBForcedFile>> forced;
  db.GetDeviceForcedFiles(deviceId, forced, false);
  const std::string folder = config.GetPathToTranscoding();
  int deleted = 0;
  for (const auto& row : forced) {
    // The path is worked out while the row still exists.
    const std::string own = folder.empty() ? std::string() : Normal(CForcedOutput::Path(db, devices, *row));
    db.DeleteForcedFileDevice(row->FileID, deviceId);
    // Without a known output path the row is still removed, but no file is.
    if (own.empty()) continue;
    for (const CTranscodedOutputs::SOutput& output : CTranscodedOutputs::Find(folder, row->FileID)) {
      if (Normal(vxm::PathJoin(vxm::PathJoin(folder, output.subfolder), output.name)) != own) continue;
      if (CTranscodedOutputs::DeleteWithRetries(folder, output, kRetries, kRetryPause)) ++deleted;
    }
  }
  return deleted;
}
